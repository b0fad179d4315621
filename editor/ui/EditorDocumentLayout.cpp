#include "editor/ui/EditorDocumentLayout.h"

#include "editor/EditorHighlighter.h"
#include "editor/EditorTheme.h"

#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

#include <cmath>

namespace ulvo {

EditorDocumentLayout::EditorDocumentLayout(QTextDocument *document)
    : QPlainTextDocumentLayout(document)
{}

void EditorDocumentLayout::setHangingIndent(bool on)
{
    if (m_hangingIndent == on)
        return;
    m_hangingIndent = on;
    // Every block is laid out again, with or without the indent, as it is next shown.
    documentChanged(0, 0, document()->characterCount());
}

QRectF EditorDocumentLayout::blockBoundingRect(const QTextBlock &block) const
{
    // Laying out on demand is what the base does here too; the indent joins it.
    if (m_hangingIndent && block.isValid())
        const_cast<EditorDocumentLayout *>(this)->indentWrappedLines(block);
    return QPlainTextDocumentLayout::blockBoundingRect(block);
}

void EditorDocumentLayout::documentChanged(int from, int charsRemoved, int charsAdded)
{
    QPlainTextDocumentLayout::documentChanged(from, charsRemoved, charsAdded);
    // The base lays a single changed block out at once, without the indent.
    if (!m_hangingIndent)
        return;
    const QTextBlock block = document()->findBlock(from);
    if (block.isValid() && block.layout()->lineCount() > 0)
        indentWrappedLines(block);
}

void EditorDocumentLayout::indentWrappedLines(const QTextBlock &block)
{
    QTextLayout *layout = block.layout();
    if (layout->lineCount() == 0)
        ensureBlockLayout(block);
    const int lineCount = layout->lineCount();
    if (lineCount < 2 || block.length() > EditorHighlighter::maxHighlightLineLength)
        return;
    const qreal margin = document()->documentMargin();
    if (layout->lineAt(1).position().x() > margin + 0.5)
        return; // indented already

    // The width every line was given; the continuation lines lose the indent from it.
    const qreal available = layout->lineAt(0).width();
    const QString text = block.text();
    qsizetype firstNonBlank = 0;
    while (firstNonBlank < text.size() && text[firstNonBlank].isSpace())
        ++firstNonBlank;

    layout->beginLayout();
    qreal height = 0;
    qreal indent = 0;
    for (int index = 0;; ++index) {
        QTextLine line = layout->createLine();
        if (!line.isValid())
            break;
        line.setLeadingIncluded(true);
        if (index == 0) {
            line.setLineWidth(available);
            line.setPosition(QPointF(margin, height));
            const int indentAt = firstNonBlank < line.textLength() ? int(firstNonBlank) : 0;
            indent =
                std::min(line.cursorToX(indentAt) - margin + codeCharacterWidth(), available / 2);
        } else {
            line.setLineWidth(available - indent);
            line.setPosition(QPointF(margin + indent, height));
        }
        height += line.height();
        if (line.leading() < 0)
            height += std::ceil(line.leading());
    }
    layout->endLayout();

    if (layout->lineCount() != lineCount) {
        QTextBlock(block).setLineCount(layout->lineCount());
        emit documentSizeChanged(documentSize());
        emit update();
    }
}

} // namespace ulvo
