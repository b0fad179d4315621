#include "nodes/live/ui/BrowserConsoleController.h"

#include "editor/EditorThemes.h"

#include <QFontDatabase>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QVBoxLayout>

#include <algorithm>

namespace ulvo {

namespace {

// The size of `text` in UTF-8, counted without making the bytes (the text may be many
// megabytes). A lone surrogate counts as the replacement character it is written as.
qint64 utf8Size(const QString &text)
{
    qint64 size = 0;
    const qsizetype length = text.size();
    for (qsizetype i = 0; i < length; ++i) {
        const char16_t c = text.at(i).unicode();
        if (c < 0x80) {
            size += 1;
        } else if (c < 0x800) {
            size += 2;
        } else if (QChar::isHighSurrogate(c) && i + 1 < length &&
                   QChar::isLowSurrogate(text.at(i + 1).unicode())) {
            size += 4;
            ++i;
        } else {
            size += 3;
        }
    }
    return size;
}

} // namespace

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

QString BrowserConsoleController::shownText(const QString &text)
{
    // Cut at the line break that would begin one line too many ("\r\n" is one break), else at
    // the character bound.
    qsizetype cut = -1;
    int breaks = 0;
    const qsizetype scanned = std::min(text.size(), maxAppendCharacters + 1);
    for (qsizetype i = 0; i < scanned; ++i) {
        const QChar c = text.at(i);
        if (c != QLatin1Char('\n') && c != QLatin1Char('\r'))
            continue;
        if (++breaks == maxAppendLines) {
            cut = i;
            break;
        }
        if (c == QLatin1Char('\r') && i + 1 < text.size() && text.at(i + 1) == QLatin1Char('\n'))
            ++i;
    }
    if (cut < 0) {
        if (text.size() <= maxAppendCharacters)
            return text;
        cut = maxAppendCharacters;
        // Never half of a surrogate pair.
        if (text.at(cut - 1).isHighSurrogate())
            --cut;
    }
    return text.left(cut) + QStringLiteral("… (%1 bytes)").arg(utf8Size(text));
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
    cursor.insertText(shownText(text)
                          .replace(QLatin1String("\r\n"), QLatin1String("\n"))
                          .replace(QLatin1Char('\r'), QLatin1Char('\n'))
                          .replace(QLatin1Char('\n'), QChar::ParagraphSeparator),
                      format);
    dropOldestBeyondBound();
    m_view->verticalScrollBar()->setValue(m_view->verticalScrollBar()->maximum());
}

void BrowserConsoleController::dropOldestBeyondBound()
{
    // The line bound is the view's own; this one keeps long lines from adding up.
    QTextDocument *document = m_view->document();
    const qsizetype excess = document->characterCount() - maxCharacters;
    if (excess <= 0)
        return;
    QTextBlock block = document->begin();
    int end = 0;
    while (end < excess && block.isValid() && block != document->lastBlock()) {
        end = block.position() + block.length();
        block = block.next();
    }
    QTextCursor cut(document);
    cut.setPosition(end, QTextCursor::KeepAnchor);
    cut.removeSelectedText();
}

} // namespace ulvo
