#pragma once

#include <QMimeData>
#include <QPointer>
#include <QString>

namespace ulvo {

class OutputTextStorage;

// The clipboard's copy of a long stretch of the output: plain text that its storage reads a
// slice per event-loop turn (OutputTextStorage::copyOf()), so copying megabytes never holds the
// window up. It is always whole: asked for its text before every slice is in (a paste right
// away, a drop), it reads the rest there and then, and the storage finishes it before any of
// the copied text can go (clearing, removing its tail, closing). Main thread only.
class OutputCopy : public QMimeData
{
    Q_OBJECT

public:
    // Copies the storage's text() of the document positions [start, start + length).
    OutputCopy(OutputTextStorage *storage, int start, int length);

    bool isComplete() const { return m_done >= m_length; }
    // Reads up to `positions` more positions; true once the copy is complete.
    bool readSlice(int positions) const;
    void finish() const;

    QStringList formats() const override;
    bool hasFormat(const QString &mimeType) const override;

protected:
    QVariant retrieveData(const QString &mimeType, QMetaType type) const override;

private:
    QPointer<OutputTextStorage> m_storage;
    int m_start;
    int m_length;
    // Read on demand, also from the const accessors a clipboard calls.
    mutable int m_done = 0;
    mutable QString m_text;
};

} // namespace ulvo
