#pragma once

#include <QString>

#include <deque>

namespace ulvo {

// What an exit condition writes with console.log and out during a Browser session: each text
// followed by a line break, the node's Log output when the session ends. It is bounded as the
// session's console is: the oldest texts go once there are more than maxEntries of them or more
// than maxCharacters characters, so a condition that logs every event of a page reloading itself
// for hours keeps a steady size. A single text longer than maxCharacters keeps its beginning.
class ExitConditionLog
{
public:
    static constexpr qsizetype maxEntries = 5000;
    // Room for the longest page text a session keeps (BrowserController::maxBodyLength), written
    // out whole by a condition.
    static constexpr qsizetype maxCharacters = 16 * 1024 * 1024;

    void append(const QString &text);
    QString text() const;

private:
    std::deque<QString> m_entries;
    qsizetype m_characters = 0;
};

} // namespace ulvo
