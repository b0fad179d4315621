/*
 * Draws the gutter and finds what lies under the mouse by walking the paragraphs the text view
 * shows at that moment, so no positions are kept that scrolling could make stale. Painting and
 * both arrow lookups share that walk, `forEachShownParagraph`. Line numbers start from each
 * paragraph's user state, while arrows and notices come from the text storage. A click hands the
 * block's tag to the delegate, and the next paint asks the delegate which way the arrow points.
 * Only the width is set ahead of painting, when the storage reports wider numbers or is cleared.
 */
#include "output/viewer/AccessoryStrip.h"

#include "editor/LongLinePieces.h"
#include "output/viewer/OutputBlocks.h"
#include "output/viewer/OutputTextStorage.h"
#include "output/viewer/OutputTextView.h"
#include "platform/theme/Fonts.h"

#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTextBlock>
#include <QTextLayout>

namespace ulvo {

namespace {
constexpr int arrowSize = 10;
constexpr int iconSize = 16;
constexpr int narrowestWidth = 48;
// Numbers end this far before the strip's right edge, and keep this much space on their left.
constexpr int numbersRightMargin = 8;
constexpr int numbersLeftMargin = 6;
const QColor numberColor(0xa8, 0xa8, 0xad);
} // namespace

AccessoryStrip::AccessoryStrip(OutputTextView *textView, QWidget *parent)
    : QWidget(parent), m_textView(textView)
{
    setObjectName(QStringLiteral("accessoryStrip"));
    // Without tracking, move events come only while a button is held, and the cursor would not
    // change over an arrow.
    setMouseTracking(true);
    setFixedWidth(narrowestWidth);
    connect(textView, &OutputTextView::geometryChanged, this, qOverload<>(&QWidget::update));
    const OutputTextStorage *storage = textView->storage();
    connect(storage, &OutputTextStorage::lineNumbersWidened, this, &AccessoryStrip::fitNumbers);
    connect(storage, &OutputTextStorage::cleared, this, &AccessoryStrip::fitNumbers);
}

// Measures as many 8s as the largest number has digits, so 1234 is measured as 8888 and the width
// depends on the digit count alone.
void AccessoryStrip::fitNumbers()
{
    const QString widest(QString::number(m_textView->storage()->largestLineNumber()).size(),
                         QLatin1Char('8'));
    const int numbers = QFontMetrics(Fonts::codeFont(11)).horizontalAdvance(widest);
    // The margins take 14 pixels, so numbers up to 34 wide fit the narrowest strip of 48; numbers
    // 50 wide make it 64.
    setFixedWidth(std::max(narrowestWidth, numbersLeftMargin + numbers + numbersRightMargin));
}

template <typename Visit> void AccessoryStrip::forEachShownParagraph(Visit visit) const
{
    // Block rectangles are relative to the viewport. Adding its offset inside the text view turns
    // them into strip coordinates, provided both widgets have the same top edge.
    const int viewportTop = m_textView->viewport()->y();
    const int bottom = height();
    for (QTextBlock block = m_textView->firstShownBlock(); block.isValid(); block = block.next()) {
        if (!block.isVisible())
            continue;
        const QRectF rect = m_textView->blockRect(block);
        // Paragraphs run downwards, so none after this one can be in sight.
        if (rect.top() + viewportTop > bottom)
            break;
        const QTextLayout *layout = block.layout();
        // Without lines the layout has no first line to hand to `visit`.
        if (layout->lineCount() == 0)
            continue;
        const QRectF line = layout->lineAt(0).rect().translated(0, rect.top() + viewportTop);
        visit(block, line);
    }
}

std::optional<QRect> AccessoryStrip::arrowRect(const QString &tag) const
{
    std::optional<QRect> found;
    const OutputTextStorage *storage = m_textView->storage();
    forEachShownParagraph([&](const QTextBlock &block, const QRectF &line) {
        const auto *printed = storage->printedBlockWithTitleAt(block.position());
        // The walk cannot be stopped from here, so `found` keeps the first match. `paintEvent`
        // works out the same box again, and the two must stay in step.
        if (!found && printed && printed->block.tag == tag)
            found = QRect(width() - arrowSize - 4, int(line.center().y()) - arrowSize / 2,
                          arrowSize, arrowSize);
    });
    return found;
}

// In a strip 48 wide the arrow is drawn from x 34 to 44, but the target begins at x 30 and runs on
// to the right edge.
std::optional<QString> AccessoryStrip::arrowAt(const QPoint &point) const
{
    std::optional<QString> found;
    const OutputTextStorage *storage = m_textView->storage();
    forEachShownParagraph([&](const QTextBlock &block, const QRectF &line) {
        const auto *printed = storage->printedBlockWithTitleAt(block.position());
        // The whole height of the header line, from the arrow's left edge, is its target.
        if (!found && printed && point.y() >= line.top() && point.y() <= line.bottom() &&
            point.x() >= width() - arrowSize - 8)
            found = printed->block.tag;
    });
    return found;
}

void AccessoryStrip::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const OutputTextStorage *storage = m_textView->storage();
    const QTextCursor cursor = m_textView->textCursor();
    painter.setFont(Fonts::codeFont(11));

    forEachShownParagraph([&](const QTextBlock &block, const QRectF &line) {
        // Paragraphs without a number have a user state of 0 or less; Qt's default is -1. Taking
        // the first line's own y away leaves the paragraph's top, to which `paintNumbers` adds
        // each line's place.
        if (const int number = block.userState(); number > 0)
            paintNumbers(painter, block, line.top() - block.layout()->lineAt(0).y(), number,
                         cursor);
        if (const auto *printed = storage->printedBlockWithTitleAt(block.position())) {
            // With no delegate set, each block counts as unfolded.
            const bool hidden = m_delegate && m_delegate->isBlockHidden(printed->block.tag);
            const QRectF box(width() - arrowSize - 4, line.center().y() - arrowSize / 2.0,
                             arrowSize, arrowSize);
            QPainterPath arrow;
            // A folded block's arrow points right, an unfolded one's points down.
            if (hidden) {
                arrow.moveTo(box.left() + 2, box.top());
                arrow.lineTo(box.right() - 1, box.center().y());
                arrow.lineTo(box.left() + 2, box.bottom());
            } else {
                arrow.moveTo(box.left(), box.top() + 2);
                arrow.lineTo(box.right(), box.top() + 2);
                arrow.lineTo(box.center().x(), box.bottom() - 1);
            }
            arrow.closeSubpath();
            painter.fillPath(arrow, palette().color(QPalette::Text));
        } else if (const auto level = storage->noticeAt(block.position())) {
            const QRectF box(width() - iconSize - 2, line.center().y() - iconSize / 2.0, iconSize,
                             iconSize);
            painter.setPen(Qt::NoPen);
            // The strip is drawn on the output theme's background, whose lightness decides
            // the appearance of its colours.
            painter.setBrush(
                noticeColor(*level, NamedColors::appearanceOn(palette().color(QPalette::Window))));
            painter.drawEllipse(box.adjusted(1, 1, -1, -1));
            painter.setPen(Qt::white);
            QFont font = Fonts::systemFont(10, Fonts::Weight::Bold);
            painter.setFont(font);
            painter.drawText(box, Qt::AlignCenter,
                             *level == ErrorLevel::Info ? QStringLiteral("i")
                                                        : QStringLiteral("!"));
            // The icon's letter changed the font, and the paragraphs still to come draw their
            // numbers in the code font.
            painter.setFont(Fonts::codeFont(11));
        }
    });
}

void AccessoryStrip::paintNumbers(QPainter &painter, const QTextBlock &block, qreal top, int number,
                                  const QTextCursor &cursor) const
{
    // A paragraph of packed lines numbers each line that follows a line separator; wrapped
    // continuations have no number, nor has a piece of a long line where it starts.
    const bool packed = m_textView->storage()->isPacked(block.position());
    const bool continues = LongLinePieces::continuesLine(block);
    // Copied only for packed paragraphs; the lines below read it only under the same condition.
    const QString text = packed ? block.text() : QString();
    const QTextLayout *layout = block.layout();
    for (int index = 0; index < layout->lineCount(); ++index) {
        const QTextLine line = layout->lineAt(index);
        const int start = line.textStart();
        if (index == 0 && continues)
            continue;
        if (index > 0) {
            // With "ab", a separator and "cd" numbered from 7, the second line starts at 3 and the
            // character at 2 is the separator, so it gets 8. A wrapped line follows some other
            // character and is passed over.
            if (!packed || text.at(start - 1) != QChar::LineSeparator)
                continue;
            ++number;
        }
        const QRectF rect = line.rect().translated(0, top);
        // Skipped only after `number` was raised, so lines above the top edge still count towards
        // those in sight.
        if (rect.bottom() < 0)
            continue;
        if (rect.top() > height())
            break;
        // A line counts as selected when the selection or the insertion point touches it.
        const int end = packed ? int(text.indexOf(QChar::LineSeparator, start)) : -1;
        // Both ends are document positions. For a paragraph at 100 holding "ab", a separator and
        // "cd", the lines span 100 to 102 and 103 to 105. `length()` counts the paragraph's own
        // end mark, hence the 1 taken off. Outside packed paragraphs the single number stands for
        // the whole paragraph, wrapped lines included.
        const int lineStart = block.position() + start;
        const int lineEnd = block.position() + (end < 0 ? block.length() - 1 : end);
        const bool selected =
            cursor.selectionStart() <= lineEnd && cursor.selectionEnd() >= lineStart;
        painter.setPen(selected ? m_selectedNumberColor : numberColor);
        painter.drawText(QRectF(0, rect.top(), width() - numbersRightMargin, rect.height()),
                         Qt::AlignRight | Qt::AlignVCenter, QString::number(number));
    }
}

void AccessoryStrip::mousePressEvent(QMouseEvent *event)
{
    QWidget::mousePressEvent(event);
    if (event->button() != Qt::LeftButton || !m_delegate)
        return;
    if (const auto tag = arrowAt(event->position().toPoint())) {
        m_delegate->toggleBlock(*tag);
        // The arrow's direction is read from the delegate while painting, so it turns only with a
        // repaint.
        update();
    }
}

void AccessoryStrip::mouseMoveEvent(QMouseEvent *event)
{
    setCursor(arrowAt(event->position().toPoint()) ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

} // namespace ulvo
