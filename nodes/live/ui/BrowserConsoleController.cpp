#include "nodes/live/ui/BrowserConsoleController.h"

#include "editor/EditorThemes.h"

#include <QFontDatabase>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QVBoxLayout>

namespace ulvo {

BrowserConsoleController::BrowserConsoleController(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("consoleController"));
    m_view = new QPlainTextEdit;
    m_view->setObjectName(QStringLiteral("consoleView"));
    m_view->setReadOnly(true);
    m_view->setMaximumBlockCount(maxLines);
    m_view->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    m_view->document()->setDocumentMargin(10);
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPointSize(12);
    m_view->setFont(font);
    const EditorTheme theme = currentEditorTheme();
    QPalette palette = m_view->palette();
    palette.setColor(QPalette::Base, theme.backgroundColor());
    palette.setColor(QPalette::Text, theme.foregroundColor());
    m_view->setPalette(palette);
    m_view->setMinimumHeight(140);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_view);
    append(QStringLiteral("Waiting for exit condition ..."));
}

void BrowserConsoleController::append(const QString &text)
{
    appendLine(text, false);
}

void BrowserConsoleController::appendError(const QString &text)
{
    appendLine(text, true);
}

QString BrowserConsoleController::text() const
{
    return m_view->toPlainText();
}

void BrowserConsoleController::appendLine(const QString &text, bool error)
{
    QTextCharFormat format;
    if (error) {
        format.setForeground(QColor(0xff, 0x3b, 0x30));
        format.setFontWeight(QFont::Medium);
    }
    QTextCursor cursor(m_view->document());
    cursor.movePosition(QTextCursor::End);
    if (!m_view->document()->isEmpty())
        cursor.insertBlock(QTextBlockFormat(), format);
    cursor.setCharFormat(format);
    // One block per line, so the line bound counts what people read as lines.
    cursor.insertText(QString(text)
                          .replace(QLatin1String("\r\n"), QLatin1String("\n"))
                          .replace(QLatin1Char('\r'), QLatin1Char('\n'))
                          .replace(QLatin1Char('\n'), QChar::ParagraphSeparator),
                      format);
    m_view->verticalScrollBar()->setValue(m_view->verticalScrollBar()->maximum());
}

} // namespace ulvo
