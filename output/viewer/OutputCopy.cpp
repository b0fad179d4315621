#include "output/viewer/OutputCopy.h"

#include "output/viewer/OutputTextStorage.h"

#include <algorithm>

namespace ulvo {

namespace {
const QString plainText = QStringLiteral("text/plain");
} // namespace

OutputCopy::OutputCopy(OutputTextStorage *storage, int start, int length)
    : m_storage(storage), m_start(start), m_length(std::max(length, 0))
{
    // Soft breaks are positions but no characters: the text is at most this long. Reserved
    // once, its pages are touched slice by slice as they are written.
    m_text.reserve(m_length);
}

bool OutputCopy::readSlice(int positions) const
{
    if (isComplete())
        return true;
    if (!m_storage) {
        // The storage finishes every copy before it goes: nothing is left to read.
        m_done = m_length;
        return true;
    }
    const int count = std::min(positions, m_length - m_done);
    m_text += m_storage->text(m_start + m_done, count);
    m_done += count;
    return isComplete();
}

void OutputCopy::finish() const
{
    readSlice(m_length - m_done);
}

QStringList OutputCopy::formats() const
{
    return {plainText};
}

bool OutputCopy::hasFormat(const QString &mimeType) const
{
    return mimeType == plainText;
}

QVariant OutputCopy::retrieveData(const QString &mimeType, QMetaType type) const
{
    if (mimeType != plainText)
        return QMimeData::retrieveData(mimeType, type);
    finish();
    return m_text;
}

} // namespace ulvo
