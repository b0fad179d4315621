#include "output/viewer/OutputLayoutManager.h"

#include "editor/EditorTheme.h"
#include "editor/LinePlacement.h"
#include "editor/LongLinePieces.h"

#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

#include <algorithm>
#include <climits>

namespace ulvo {

namespace {

constexpr int minimumTextCharacters = 40;

// The number of lines a paragraph of packed lines holds, counted once when it is appended.
class PackedLineCount : public QTextBlockUserData
{
public:
    explicit PackedLineCount(int lines) : lines(lines) {}
    int lines;
};

int packedLineCount(const QTextBlock &block)
{
    const auto *count = dynamic_cast<const PackedLineCount *>(block.userData());
    return count ? count->lines : 1;
}

// How far `blanks` leading units of `block` reach when laid out alone.
qreal blanksWidth(const QTextBlock &block, int blanks, const QTextOption &option,
                  const QFont &defaultFont)
{
    const QTextCharFormat format = block.begin().fragment().charFormat();
    QTextLayout probe(block.text().left(blanks), format.font().resolve(defaultFont));
    probe.setTextOption(option);
    probe.beginLayout();
    QTextLine line = probe.createLine();
    line.setLineWidth(qreal(INT_MAX));
    probe.endLayout();
    return line.cursorToX(blanks);
}

} // namespace

OutputLayoutManager::OutputLayoutManager(QTextDocument *document)
    : QPlainTextDocumentLayout(document), m_horizontalInset(document->documentMargin())
{}

void OutputLayoutManager::setTextContainerInset(QSizeF inset)
{
    m_horizontalInset = inset.width();
    document()->setDocumentMargin(inset.height());
}

QSizeF OutputLayoutManager::textContainerInset() const
{
    return {m_horizontalInset, document()->documentMargin()};
}

void OutputLayoutManager::setIndentEnabled(std::function<bool(int)> indentEnabled)
{
    m_indentEnabled = std::move(indentEnabled);
}

QRectF OutputLayoutManager::blockBoundingRect(const QTextBlock &block) const
{
    // Laid out here once, not by the base first: each layout shapes the whole paragraph again,
    // the costliest part of showing it.
    if (block.isValid() && block.isVisible() && block.layout()->lineCount() == 0)
        const_cast<OutputLayoutManager *>(this)->layoutParagraph(block);
    return QPlainTextDocumentLayout::blockBoundingRect(block);
}

void OutputLayoutManager::setViewWidth(qreal width)
{
    m_viewWidth = width;
}

QSizeF OutputLayoutManager::documentSize() const
{
    // The base knows only the widths of the paragraphs it laid out itself.
    QSizeF size = QPlainTextDocumentLayout::documentSize();
    size.setWidth(std::max(size.width(), m_widest));
    return size;
}

QTextBlock OutputLayoutManager::lineStart(const QTextBlock &piece)
{
    // Pieces are laid out mostly in turn, so the line found last is tried first: walking back
    // to its start from each piece of a line of megabytes would cost each a thousand steps.
    const int number = piece.blockNumber();
    if (m_line.first >= 0 && number > m_line.first && number <= m_line.last + 1) {
        m_line.last = std::max(m_line.last, number);
        return document()->findBlockByNumber(m_line.first);
    }
    const QTextBlock start = LongLinePieces::lineStart(piece);
    m_line = {start.blockNumber(), number};
    return start;
}

void OutputLayoutManager::documentChanged(int from, int charsRemoved, int charsAdded)
{
    if (m_formatsChanging)
        return;
    if (document()->isEmpty())
        m_widest = 0;
    // Text is only ever added at the end; anything taken away may have taken lines with it.
    if (charsRemoved > charsAdded)
        m_line = {-1, -1};
    QPlainTextDocumentLayout::documentChanged(from, charsRemoved, charsAdded);
    // The base counts a paragraph it has not laid out as one line. One that holds line
    // separators is at least that many lines more, which keeps the scroll range close to the
    // truth before every paragraph has been laid out.
    bool counted = false;
    const int end = from + std::max(charsAdded, 0);
    for (QTextBlock block = document()->findBlock(from); block.isValid() && block.position() <= end;
         block = block.next()) {
        const QString text = block.text();
        const int lines =
            1 + int(std::count(text.begin(), text.end(), QChar(QChar::LineSeparator)));
        if (lines != packedLineCount(block))
            QTextBlock(block).setUserData(lines > 1 ? new PackedLineCount(lines) : nullptr);
        // A paragraph laid out has at least a line per separator: fewer means it was not, and
        // asking for its layout would make one (a few hundred bytes for each paragraph).
        if (lines > 1 && block.isVisible() && block.lineCount() < lines) {
            QTextBlock(block).setLineCount(lines);
            counted = true;
        }
    }
    if (counted)
        emit documentSizeChanged(documentSize());
    // The base lays a single changed paragraph out at once, by its own rules.
    const QTextBlock block = document()->findBlock(from);
    if (block.isValid() && block.isVisible() && block.layout()->lineCount() > 0)
        layoutParagraph(block);
}

void OutputLayoutManager::formatsChanged(int from, int length)
{
    m_formatsChanging = true;
    document()->markContentsDirty(from, length);
    m_formatsChanging = false;
}

void OutputLayoutManager::forgetWidestLine()
{
    m_widest = 0;
}

void OutputLayoutManager::restoreLineCounts()
{
    bool counted = false;
    for (QTextBlock block = document()->firstBlock(); block.isValid(); block = block.next()) {
        const int lines = packedLineCount(block);
        if (lines > 1 && block.isVisible() && block.lineCount() < lines) {
            block.setLineCount(lines);
            counted = true;
        }
    }
    if (counted)
        emit documentSizeChanged(documentSize());
}

void OutputLayoutManager::layoutParagraph(const QTextBlock &block)
{
    QTextLayout *layout = block.layout();
    const QTextBlockFormat format = block.blockFormat();
    QTextDocument *document = this->document();

    QTextOption option = document->defaultTextOption();
    if (format.hasProperty(QTextFormat::BlockAlignment))
        option.setAlignment(format.alignment());
    if (!format.tabPositions().isEmpty())
        option.setTabs(format.tabPositions());
    layout->setTextOption(option);

    const qreal inset = m_horizontalInset;
    const qreal left = inset + format.leftMargin() + format.indent() * document->indentWidth();
    // The view's width, or no limit without one.
    const qreal width = m_viewWidth > 0 ? m_viewWidth : qreal(INT_MAX);
    const qreal available = std::max<qreal>(width - left - inset - format.rightMargin(), 1);

    // A piece of a long line goes on from the piece before it as a wrapped line does: no space
    // between them. Space after a paragraph is space before the next one shown.
    const bool continues = LongLinePieces::continuesLine(block);
    qreal y = continues ? 0 : format.topMargin();
    const QTextBlock previous = block.previous();
    if (!continues && previous.isValid() && previous.isVisible())
        y += previous.blockFormat().bottomMargin();

    // Every line that follows a line separator starts a line of its own, with its own indent.
    const QString text = block.text();
    const bool indentEnabled = m_indentEnabled && m_indentEnabled(block.position());
    const auto startsLine = [&](int at) {
        return at == 0 ? !continues : text.at(at - 1) == QChar::LineSeparator;
    };
    const auto hangingAt = [&](const QString &text, int at) {
        int blanks = 0;
        while (at + blanks < text.size() && text.at(at + blanks).isSpace() &&
               text.at(at + blanks) != QChar::LineSeparator)
            ++blanks;
        return at + blanks < text.size() && text.at(at + blanks) != QChar::LineSeparator ? blanks
                                                                                         : 0;
    };

    const bool alignedAway = (option.alignment() & (Qt::AlignRight | Qt::AlignHCenter)) != 0;
    const auto lineHeightRule = QTextBlockFormat::LineHeightTypes(format.lineHeightType());
    // Each packed line was a paragraph of its own: it starts where the paragraph's first line
    // does (a table's rows start left of the margin their wrapped values keep).
    const qreal firstLineX = std::max<qreal>(format.textIndent(), -format.leftMargin());
    // Indented lines keep at least half the width, or 40 characters where that is less.
    const qreal deepestStart =
        std::max(available / 2, available - minimumTextCharacters * codeCharacterWidth());
    // A piece's lines are all continuations of the line its first piece starts.
    qreal indent = 0;
    if (continues && indentEnabled) {
        const QTextBlock lineStart = this->lineStart(block);
        if (const int hanging = hangingAt(lineStart.text(), 0); hanging > 0) {
            const qreal blanks = blanksWidth(lineStart, hanging, option, document->defaultFont());
            const qreal x = firstLineX - std::max<qreal>(blanks - deepestStart, 0);
            indent = std::min(x + blanks + codeCharacterWidth(), deepestStart);
        }
    }
    qreal widest = 0;
    layout->beginLayout();
    for (;;) {
        QTextLine line = layout->createLine();
        if (!line.isValid())
            break;
        line.setLeadingIncluded(true);
        const int lineStart = line.textStart();
        const bool first = startsLine(lineStart);
        const int hanging = first && indentEnabled ? hangingAt(text, lineStart) : 0;
        qreal x = first ? firstLineX : indent;
        if (hanging > 0) {
            // Deep indentation would leave the text a sliver of a narrow pane: past the deepest
            // start the text keeps, its blanks run off to the left.
            line.setLineWidth(qreal(INT_MAX));
            const qreal blanks = line.cursorToX(lineStart + hanging) - line.cursorToX(lineStart);
            x -= std::max<qreal>(blanks - deepestStart, 0);
        }
        line.setLineWidth(std::max<qreal>(available - x, 1));
        // What cannot be broken (an image) may be wider than the line: aligned right or centred
        // it would start left of the margin, where no scroll bar reaches. It starts at the margin.
        if (alignedAway && line.naturalTextWidth() > line.width())
            line.setLineWidth(line.naturalTextWidth());
        const LinePlacement placement =
            LinePlacement::of(line, lineHeightRule, format.lineHeight());
        line.setPosition(QPointF(left + x, y + placement.textOffset));
        if (first) {
            indent =
                hanging > 0
                    ? std::min(line.cursorToX(lineStart + hanging) - left + codeCharacterWidth(),
                               deepestStart)
                    : 0;
        }
        y += placement.height;
        widest = std::max(widest, line.x() + line.naturalTextWidth() + inset);
    }
    layout->endLayout();
    bool changed = widest > m_widest;
    m_widest = std::max(m_widest, widest);
    if (block.lineCount() != layout->lineCount()) {
        QTextBlock(block).setLineCount(layout->lineCount());
        changed = true;
    }
    // The view answers by laying out the paragraphs at the end of the text to size its scroll
    // bar, which may come back here: it is told once, as the base tells it once.
    if (changed && !m_sizeChanging) {
        m_sizeChanging = true;
        emit documentSizeChanged(documentSize());
        m_sizeChanging = false;
    }
}

} // namespace ulvo
