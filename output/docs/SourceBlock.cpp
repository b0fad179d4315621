/*
 * Stores a code block as two custom properties and some margins on its paragraphs' formats, and
 * paints it later from those alone. `apply` writes them, `of` reads them back, and `framesIn`
 * walks the laid-out document and joins neighbouring paragraphs with the same number into one
 * outline. An event filter on the view's viewport works the outlines out again at each paint and
 * fills those that meet the painted area. No outline is kept between paints, so an edit, a new
 * width or another document needs no notice here.
 */
#include "output/docs/SourceBlock.h"

#include <QAbstractTextDocumentLayout>
#include <QEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextLayout>

namespace ulvo {

namespace {

// Both ids lie in the range Qt leaves to applications. A format written with one id can be read
// only with the same one, so `apply`, `of` and `framesIn` share these constants.
constexpr int BackgroundColorProperty = QTextFormat::UserProperty + 0x330; // QColor
constexpr int NumberProperty = QTextFormat::UserProperty + 0x331;          // int

// Draws the source blocks of the document a text view shows, from the view's viewport's paint
// events, before the view draws its text over them.
class SourceBlockPainter : public QObject
{
public:
    explicit SourceBlockPainter(QTextEdit *view) : QObject(view), m_view(view) {}

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && m_view && watched == m_view->viewport())
            paint(static_cast<QPaintEvent *>(event)->rect());
        // The event is passed on, because the view still has to draw its text; having painted
        // first is what puts the fill beneath it.
        return false;
    }

private:
    void paint(const QRect &area)
    {
        // Asked for at each paint, as the view may have been given another document since.
        const QTextDocument *document = m_view->document();
        if (!document)
            return;
        // The view draws its document shifted by its scroll bars' values.
        const QScrollBar *across = m_view->horizontalScrollBar();
        // Right to left, the horizontal bar's maximum is the unscrolled place: with a maximum of
        // 100, a value of 100 shifts by 0 and a value of 30 by -70. Left to right, a value of 30
        // shifts by -30.
        const QPointF offset(m_view->isRightToLeft() ? across->value() - across->maximum()
                                                     : -across->value(),
                             -m_view->verticalScrollBar()->value());
        QPainter painter(m_view->viewport());
        painter.setClipRect(area);
        for (const auto &[block, frame] : SourceBlock::framesIn(*document)) {
            const QRectF shown = frame.translated(offset);
            if (shown.intersects(area))
                block.drawBackground(painter, shown);
        }
    }

    // Becomes null when the view is destroyed, which the filter, being the view's child, can
    // outlive by a moment.
    QPointer<QTextEdit> m_view;
};

} // namespace

SourceBlock::SourceBlock(QColor backgroundColor) : m_backgroundColor(std::move(backgroundColor))
{}

void SourceBlock::apply(const QTextCursor &range, int number) const
{
    // All paragraphs first lose their vertical margins, so that no gap opens between code lines.
    // The first and last then get the block's own padding, so those merges must come after this
    // one; a single paragraph takes both.
    QTextBlockFormat paragraph;
    paragraph.setLeftMargin(padding.left());
    paragraph.setRightMargin(padding.right());
    paragraph.setTopMargin(0);
    paragraph.setBottomMargin(0);
    paragraph.setProperty(BackgroundColorProperty, m_backgroundColor);
    paragraph.setProperty(NumberProperty, number);
    QTextCursor cursor = range;
    cursor.mergeBlockFormat(paragraph);

    QTextCursor first(range.document());
    first.setPosition(range.selectionStart());
    QTextBlockFormat top;
    top.setTopMargin(padding.top());
    first.mergeBlockFormat(top);
    QTextCursor last(range.document());
    last.setPosition(range.selectionEnd());
    QTextBlockFormat bottom;
    bottom.setBottomMargin(padding.bottom());
    last.mergeBlockFormat(bottom);
}

std::optional<SourceBlock> SourceBlock::of(const QTextBlockFormat &format)
{
    // The number's presence marks a block, not its value: `intProperty` gives 0 for a missing
    // property, and 0 is also a valid number.
    if (!format.hasProperty(NumberProperty))
        return std::nullopt;
    return SourceBlock(format.colorProperty(BackgroundColorProperty));
}

void SourceBlock::drawBackground(QPainter &painter, const QRectF &frame) const
{
    if (!m_backgroundColor.isValid() || frame.isEmpty())
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(m_backgroundColor);
    painter.drawRoundedRect(frame, cornerRadius, cornerRadius);
    painter.restore();
}

std::vector<std::pair<SourceBlock, QRectF>> SourceBlock::framesIn(const QTextDocument &document)
{
    std::vector<std::pair<SourceBlock, QRectF>> frames;
    const QAbstractTextDocumentLayout *layout = document.documentLayout();
    // The number of the block being outlined; blocks are numbered from 0.
    int number = -1;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        const QTextBlockFormat format = block.blockFormat();
        const auto source = of(format);
        if (!source) {
            // A paragraph outside any block ends the outline, so a later block that happens to
            // have the same number gets one of its own.
            number = -1;
            continue;
        }
        // Asking for the paragraph's place lays it out. Its lines lie relative to the top left of
        // that place.
        const QPointF origin = layout->blockBoundingRect(block).topLeft();
        const QTextLayout *lines = block.layout();
        // A hidden or empty layout adds nothing to the outline but does not end it either:
        // `number` stays as it was.
        if (!block.isVisible() || lines->lineCount() == 0)
            continue;
        const QRectF first = lines->lineAt(0).rect().translated(origin);
        const QRectF last = lines->lineAt(lines->lineCount() - 1).rect().translated(origin);
        // The paragraph margins equal the padding, so going back by the padding reaches the full
        // text width: a first line at x 14 and 480 wide gives an outline from x 4, 500 wide. The
        // height stays 0 until the bottom is set below.
        if (number != format.intProperty(NumberProperty)) {
            number = format.intProperty(NumberProperty);
            frames.emplace_back(*source,
                                QRectF(first.left() - padding.left(), first.top() - padding.top(),
                                       first.width() + padding.left() + padding.right(), 0));
        }
        // There is a frame to extend here because stored numbers are 0 or more: after -1, the
        // first paragraph with lines has just added one.
        QRectF &frame = frames.back().second;
        frame.setBottom(last.bottom() + padding.bottom());
    }
    return frames;
}

// Each call installs one more painter, so a view should get one call. The view owns the painter.
void SourceBlock::drawBeneathText(QTextEdit *view)
{
    view->viewport()->installEventFilter(new SourceBlockPainter(view));
}

} // namespace ulvo
