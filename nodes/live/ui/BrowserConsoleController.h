#pragma once

#include <QString>
#include <QWidget>

class QPlainTextEdit;

namespace ulvo {

// The console of a session window: one line per append, errors in red. Appending adds to the end
// (earlier lines keep their colours and nothing is laid out again). What a peer or a script hands
// it is bounded twice: one append shows at most maxAppendCharacters and maxAppendLines of its
// text, then "… (N bytes)" with the whole text's UTF-8 size; and the oldest lines go once the
// console holds maxLines or maxCharacters. A huge or endless stream therefore costs the main
// thread and the memory no more than a full console.
class BrowserConsoleController : public QWidget
{
    Q_OBJECT

public:
    static constexpr int maxLines = 5000;
    static constexpr qsizetype maxCharacters = 1'000'000;
    static constexpr qsizetype maxAppendCharacters = 2000;
    static constexpr int maxAppendLines = 40;

    explicit BrowserConsoleController(QWidget *parent = nullptr);

    QPlainTextEdit *consoleView() const { return m_view; }
    // Appends `text` as one line (its own line breaks kept) and scrolls to the end.
    void append(const QString &text);
    // The same in red, in the medium monospaced font.
    void appendError(const QString &text);
    // Everything shown, as plain text.
    QString text() const;

    // What one append shows of `text`: all of it when it is short enough, else its start and
    // "… (N bytes)". Line breaks are kept.
    static QString shownText(const QString &text);

private:
    void appendLine(const QString &text, bool error);
    void dropOldestBeyondBound();

    QPlainTextEdit *m_view = nullptr;
};

} // namespace ulvo
