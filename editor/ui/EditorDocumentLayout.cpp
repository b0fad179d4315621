#include "editor/ui/EditorDocumentLayout.h"

#include "editor/EditorHighlighter.h"
#include "editor/EditorTheme.h"
#include "editor/LinePlacement.h"

#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

#include <algorithm>

namespace ulvo {

namespace {

// Positions closer than this are the same.
constexpr qreal positionTolerance = 0.5;

} // namespace

EditorDocumentLayout::EditorDocumentLayout(QTextDocument *document, WrappedLines wrappedLines)
    : QPlainTextDocumentLayout(document), m_wrappedLines(wrappedLines),
      m_hangingIndent(wrappedLines == WrappedLines::indentable)
{}

void EditorDocumentLayout::setHangingIndent(bool on)
{
    on = on && m_wrappedLines == WrappedLines::indentable;
    if (m_hangingIndent == on)
        return;
    m_hangingIndent = on;
    relayoutAll();
}

void EditorDocumentLayout::setMinimumLineHeight(qreal height)
{
    height = std::max<qreal>(height, 0);
    if (qFuzzyCompare(m_minimumLineHeight + 1, height + 1))
        return;
    m_minimumLineHeight = height;
    relayoutAll();
}

void EditorDocumentLayout::relayoutAll()
{
    documentChanged(0, 0, document()->characterCount());
    // The base measures the document in lines, which taller lines leave as they were: views
    // that size themselves by the text (the auto-height editor) measure again on this.
    emit documentSizeChanged(documentSize());
}

QRectF EditorDocumentLayout::blockBoundingRect(const QTextBlock &block) const
{
    // Laying out on demand is what the base does here too; the line rules join it.
    if (block.isValid())
        const_cast<EditorDocumentLayout *>(this)->applyLineRules(block);
    return QPlainTextDocumentLayout::blockBoundingRect(block);
}

void EditorDocumentLayout::documentChanged(int from, int charsRemoved, int charsAdded)
{
    QPlainTextDocumentLayout::documentChanged(from, charsRemoved, charsAdded);
    // The base lays a single changed block out at once, without the line rules.
    const QTextBlock block = document()->findBlock(from);
    if (block.isValid() && block.layout()->lineCount() > 0)
        applyLineRules(block);
}

void EditorDocumentLayout::applyLineRules(const QTextBlock &block)
{
    if ((!m_hangingIndent && m_minimumLineHeight <= 0) || !block.isVisible())
        return;
    QTextLayout *layout = block.layout();
    if (layout->lineCount() == 0)
        ensureBlockLayout(block);
    const int lineCount = layout->lineCount();
    if (lineCount == 0)
        return;
    const qreal margin = document()->documentMargin();
    const QTextLine first = layout->lineAt(0);

    // The base puts the first line at the top and every line at the margin; after a layout here
    // a raised first line stands lower, and continuation lines further in.
    const qreal raise =
        LinePlacement::of(first, QTextBlockFormat::MinimumHeight, m_minimumLineHeight).textOffset;
    const bool raiseMissing = raise > positionTolerance && first.y() < raise - positionTolerance;
    const bool indents = m_hangingIndent && lineCount > 1 &&
                         block.length() <= EditorHighlighter::maxHighlightLineLength;
    const bool indentMissing =
        indents && layout->lineAt(1).position().x() <= margin + positionTolerance;
    if (!raiseMissing && !indentMissing)
        return;

    // The width every line was given; indented continuation lines lose the indent from it.
    const qreal available = first.width();
    const QString text = indents ? block.text() : QString();
    qsizetype firstNonBlank = 0;
    while (firstNonBlank < text.size() && text[firstNonBlank].isSpace())
        ++firstNonBlank;

    layout->beginLayout();
    qreal y = 0;
    qreal indent = 0;
    for (int index = 0;; ++index) {
        QTextLine line = layout->createLine();
        if (!line.isValid())
            break;
        line.setLeadingIncluded(true);
        line.setLineWidth(available - indent);
        const LinePlacement placement =
            LinePlacement::of(line, QTextBlockFormat::MinimumHeight, m_minimumLineHeight);
        line.setPosition(QPointF(margin + indent, y + placement.textOffset));
        y += placement.height;
        if (index == 0 && indents) {
            const int indentAt = firstNonBlank < line.textLength() ? int(firstNonBlank) : 0;
            indent =
                std::min(line.cursorToX(indentAt) - margin + codeCharacterWidth(), available / 2);
        }
    }
    layout->endLayout();

    if (layout->lineCount() != lineCount) {
        QTextBlock(block).setLineCount(layout->lineCount());
        emit documentSizeChanged(documentSize());
        emit update();
    }
}

} // namespace ulvo
