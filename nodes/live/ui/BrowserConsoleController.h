#pragma once

#include <QString>
#include <QWidget>

class QPlainTextEdit;

namespace ulvo {

// The console of a session window: one line per append, errors in red. Appending adds to the end
// (earlier lines keep their colours and nothing is laid out again), and the oldest lines go once
// the console holds maxLines, so a chatty session cannot grow it without end.
class BrowserConsoleController : public QWidget
{
    Q_OBJECT

public:
    static constexpr int maxLines = 5000;

    explicit BrowserConsoleController(QWidget *parent = nullptr);

    QPlainTextEdit *consoleView() const { return m_view; }
    // Appends `text` as one line (its own line breaks kept) and scrolls to the end.
    void append(const QString &text);
    // The same in red, in the medium monospaced font.
    void appendError(const QString &text);
    // Everything shown, as plain text.
    QString text() const;

private:
    void appendLine(const QString &text, bool error);

    QPlainTextEdit *m_view = nullptr;
};

} // namespace ulvo
