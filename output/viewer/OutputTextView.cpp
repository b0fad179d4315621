/*
 * Shows the stored output text in a read-only plain-text view and turns mouse positions into links
 * and tooltips. The view holds no text itself: the document, printed blocks and copies come from
 * the storage, whose layout manager must be told the viewport width before lines are laid out.
 * Hover, click and tooltip events all go through one hit test, which finds the character format
 * under a point. Scrolling, resizing, cursor moves and update requests all end in geometryChanged,
 * so listeners can follow the visible text.
 */
#include "output/viewer/OutputTextView.h"

#include "base/WindowText.h"
#include "output/viewer/OutputLayoutManager.h"
#include "output/viewer/OutputTextStorage.h"
#include "records/AttachementOption.h"
#include "records/GlobalSettings.h"
#include "records/OptionHolder.h"

#include <QGuiApplication>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QScrollBar>
#include <QStyleHints>
#include <QTextBlock>
#include <QTextLayout>
#include <QToolTip>

namespace ulvo {

OutputTextView::OutputTextView(OutputTextStorage *storage, QWidget *parent)
    : QPlainTextEdit(parent), m_storage(storage)
{
    setObjectName(QStringLiteral("outputTextView"));
    setDocument(storage->document());
    // Lines wrap at the viewport's width: the layout learns it here and at every resize.
    storage->layoutManager()->setViewWidth(viewport()->width());
    setReadOnly(true);
    // Must follow setReadOnly(), which resets the interaction flags and would drop selection by
    // keyboard.
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Without tracking, moves arrive only while a button is held, and the pointer would not change
    // over a link.
    viewport()->setMouseTracking(true);
    connect(this, &QPlainTextEdit::cursorPositionChanged, this, &OutputTextView::geometryChanged);
    connect(this, &QPlainTextEdit::updateRequest, this, &OutputTextView::geometryChanged);
}

// An empty function turns clicks off; the pointing hand still shows, since linkAt() does not
// consult the handler.
void OutputTextView::setLinkHandler(std::function<bool(const QTextCharFormat &)> handler)
{
    m_linkHandler = std::move(handler);
}

// The block's rectangle in viewport coordinates, the same system mouse events use, so formatAt()
// can subtract its corner from a point.
QRectF OutputTextView::blockRect(const QTextBlock &block) const
{
    return blockBoundingGeometry(block).translated(contentOffset());
}

void OutputTextView::selectAllText()
{
    const QTextCursor current = textCursor();
    const bool activeBlockOnly = GlobalSettings::shared().options()->boolValue(
        globaloptions::kGlobalCopySelectAllActiveBlock);
    // Without a selection this is the cursor's position. At the very end of the text there is no
    // character to belong to a block, so everything is selected.
    const int at = current.selectionStart();
    if (activeBlockOnly && at < m_storage->length()) {
        if (const auto *printed = m_storage->printedBlockAt(at)) {
            QTextCursor cursor(document());
            // The first position becomes the anchor and the second extends from it: a block with
            // start 120 and length 30 selects [120, 150).
            cursor.setPosition(printed->start);
            cursor.setPosition(printed->start + printed->length, QTextCursor::KeepAnchor);
            setTextCursor(cursor);
            return;
        }
    }
    selectAll();
}

void OutputTextView::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Space) {
        // The keypad bit is masked out so that it cannot spoil the comparison. Only Shift alone
        // pages up; any other combination pages down.
        const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
        verticalScrollBar()->triggerAction(modifiers == Qt::ShiftModifier
                                               ? QAbstractSlider::SliderPageStepSub
                                               : QAbstractSlider::SliderPageStepAdd);
        return;
    }
    if (event->matches(QKeySequence::SelectAll)) {
        selectAllText();
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

void OutputTextView::mousePressEvent(QMouseEvent *event)
{
    m_pressPoint = event->position().toPoint();
    QPlainTextEdit::mousePressEvent(event);
}

void OutputTextView::mouseMoveEvent(QMouseEvent *event)
{
    QPlainTextEdit::mouseMoveEvent(event);
    // Set after the base has handled the move, so this shape is the one that stays.
    viewport()->setCursor(linkAt(event->position().toPoint()) ? Qt::PointingHandCursor
                                                              : Qt::IBeamCursor);
}

void OutputTextView::mouseReleaseEvent(QMouseEvent *event)
{
    QPlainTextEdit::mouseReleaseEvent(event);
    const QPoint point = event->position().toPoint();
    // A click, not the end of a selecting drag.
    if (event->button() != Qt::LeftButton || (point - m_pressPoint).manhattanLength() >
                                                 QGuiApplication::styleHints()->startDragDistance())
        return;
    if (const auto link = linkAt(point); link && m_linkHandler)
        m_linkHandler(*link);
}

bool OutputTextView::viewportEvent(QEvent *event)
{
    if (event->type() == QEvent::ToolTip) {
        auto *help = static_cast<QHelpEvent *>(event);
        const auto format = formatAt(help->pos());
        if (format && !format->toolTip().isEmpty())
            QToolTip::showText(help->globalPos(), boundedWindowText(format->toolTip()), viewport());
        else
            QToolTip::hideText();
        return true;
    }
    return QPlainTextEdit::viewportEvent(event);
}

void OutputTextView::scrollContentsBy(int dx, int dy)
{
    QPlainTextEdit::scrollContentsBy(dx, dy);
    emit geometryChanged();
}

void OutputTextView::resizeEvent(QResizeEvent *event)
{
    // Qt has resized the viewport already (this also comes when a scroll bar shows or hides);
    // the base lays the text out anew to a new width, and keeps every layout when only the
    // height changed.
    m_storage->layoutManager()->setViewWidth(viewport()->width());
    // Done before the base handles the event, while restoreLineCounts() comes after it, once the
    // new width has taken effect. changeEvent() keeps the same order around a font change.
    if (event->oldSize().width() != event->size().width())
        m_storage->layoutManager()->forgetWidestLine();
    QPlainTextEdit::resizeEvent(event);
    m_storage->layoutManager()->restoreLineCounts();
    emit geometryChanged();
}

void OutputTextView::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::FontChange)
        m_storage->layoutManager()->forgetWidestLine();
    QPlainTextEdit::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        m_storage->layoutManager()->restoreLineCounts();
}

QMimeData *OutputTextView::createMimeDataFromSelection() const
{
    // A long selection is read while the event loop runs; the clipboard gets it whole.
    const QTextCursor cursor = textCursor();
    // selectionStart() is never past selectionEnd(), whichever way the selection was dragged, so
    // the length is not negative.
    return m_storage->copyOf(cursor.selectionStart(),
                             cursor.selectionEnd() - cursor.selectionStart());
}

// Takes the nearest cursor position, then checks the characters on both sides of it against the
// point. With the block at 200 and the nearest position 205, offsets 4 and 5 are tried. A point
// beyond a line's end or between lines hits neither and gives nullopt.
std::optional<QTextCharFormat> OutputTextView::formatAt(const QPoint &point) const
{
    const QTextCursor near = cursorForPosition(point);
    const QTextBlock block = near.block();
    if (!block.isValid() || !block.isVisible())
        return std::nullopt;
    const QRectF rect = blockRect(block);
    const QPointF inLayout = QPointF(point) - rect.topLeft();
    const QTextLayout *layout = block.layout();
    // The character is the one whose glyph holds the point, on either side of the nearest
    // cursor position.
    for (int offset :
         {near.position() - block.position() - 1, near.position() - block.position()}) {
        // The block's length counts its paragraph separator: ten characters make a length of 11,
        // and offsets 0 to 9 pass.
        if (offset < 0 || offset >= block.length() - 1)
            continue;
        const QTextLine line = layout->lineForTextPosition(offset);
        if (!line.isValid() || inLayout.y() < line.y() || inLayout.y() > line.y() + line.height())
            continue;
        const qreal from = line.cursorToX(offset);
        const qreal to = line.cursorToX(offset + 1);
        // In right-to-left text a character's end lies left of its start, hence min and max.
        if (inLayout.x() < std::min(from, to) || inLayout.x() > std::max(from, to))
            continue;
        for (const QTextLayout::FormatRange &range : block.textFormats()) {
            if (offset >= range.start && offset < range.start + range.length)
                return range.format;
        }
    }
    return std::nullopt;
}

// A format counts as a link when it carries an AttachementOption or is an anchor with a non-empty
// target. The whole format is returned, so the handler can tell the two apart.
std::optional<QTextCharFormat> OutputTextView::linkAt(const QPoint &point) const
{
    const auto format = formatAt(point);
    if (!format)
        return std::nullopt;
    if (format->property(AttachementOption::property).metaType() !=
            QMetaType::fromType<AttachementOption>() &&
        !(format->isAnchor() && !format->anchorHref().isEmpty()))
        return std::nullopt;
    return format;
}

} // namespace ulvo
