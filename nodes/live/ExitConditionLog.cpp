#include "nodes/live/ExitConditionLog.h"

namespace ulvo {

void ExitConditionLog::append(const QString &text)
{
    QString entry = text;
    if (entry.size() >= maxCharacters) {
        qsizetype cut = maxCharacters - 1;
        // Never half of a surrogate pair.
        if (entry.at(cut - 1).isHighSurrogate())
            --cut;
        entry.truncate(cut);
    }
    entry += QLatin1Char('\n');
    m_characters += entry.size();
    m_entries.push_back(std::move(entry));
    while (qsizetype(m_entries.size()) > maxEntries || m_characters > maxCharacters) {
        m_characters -= m_entries.front().size();
        m_entries.pop_front();
    }
}

QString ExitConditionLog::text() const
{
    QString text;
    text.reserve(m_characters);
    for (const QString &entry : m_entries)
        text += entry;
    return text;
}

} // namespace ulvo
