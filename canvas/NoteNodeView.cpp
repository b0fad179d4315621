#include "canvas/NoteNodeView.h"

#include "base/JsonText.h"
#include "graph/Node.h"
#include "platform/theme/Fonts.h"
#include "platform/theme/NamedColors.h"
#include "platform/theme/NamedImages.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPropertyAnimation>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace ulvo {

namespace {

const QString noteKey = QStringLiteral("labelnode.property");
constexpr double handleSize = 12.0;
constexpr double lineSpacing = 4.0;
// The text lies 10 inside the note's sides and 20 inside its top and bottom.
constexpr double textInsetX = 10.0;
constexpr double textInsetY = 20.0;
// The bounds of the note's shown size.
constexpr QSizeF smallestNote(100.0, 56.0);
constexpr QSizeF largestNote(700.0, 600.0);
// How wide a note grows by itself for a long line before it wraps.
constexpr double grownTextWidth = 320.0;

// The text as a text layout breaks it: a layout takes a line separator, not a line feed, for a
// new line (one for one, so positions in the two agree).
QString withLineSeparators(QString text)
{
    return text.replace(QLatin1Char('\n'), QChar::LineSeparator);
}

// Lays the text out in lines of `width`, `lineSpacing` apart; `place` gets each line and the y
// at which it starts, and says whether to go on.
template <typename Place> void layOutLines(QTextLayout &layout, double width, Place place)
{
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    double y = 0;
    while (true) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        if (!place(line, y))
            break;
        y += line.height() + lineSpacing;
    }
    layout.endLayout();
}

// The size a note needs to show all of `text` when the user made it `width` wide: as wide as
// its longest line (up to a grown width, past which lines wrap), and as high as the wrapped text.
QSizeF neededNoteSize(const QString &text, double width)
{
    if (text.isEmpty())
        return {0.0, 0.0};
    const QFontMetricsF metrics(NoteNodeView::textFont());
    double natural = 0.0;
    for (const QString &line : text.split(QLatin1Char('\n')))
        natural = std::max(natural, metrics.horizontalAdvance(line));
    const double textWidth =
        std::max(width - 2 * textInsetX, std::min(std::ceil(natural) + 1.0, grownTextWidth));
    QTextLayout layout(withLineSeparators(text), NoteNodeView::textFont());
    double height = 0.0;
    layOutLines(layout, textWidth, [&](QTextLine &line, double y) {
        height = y + line.height();
        return true;
    });
    return {textWidth + 2 * textInsetX, std::ceil(height) + 2 * textInsetY};
}

std::optional<OrderedJson> record(const PropertyProtocol &property)
{
    const std::optional<QString> text = property.encodedValue();
    if (!text)
        return std::nullopt;
    std::optional<OrderedJson> json = parseJson(text->toUtf8());
    if (!json || !json->is_object())
        return std::nullopt;
    return json;
}

// Draws the text wrapped into `rect`; the last line that fits ends with an ellipsis when more
// text follows.
void drawWrapped(QPainter *painter, const QString &text, const QRectF &rect)
{
    const QFontMetricsF metrics(painter->font());
    QTextLayout layout(withLineSeparators(text), painter->font());
    QList<QTextLine> lines;
    layOutLines(layout, rect.width(), [&](QTextLine &line, double y) {
        if (y + line.height() > rect.height() && !lines.isEmpty())
            return false;
        line.setPosition(QPointF(0, y));
        lines.append(line);
        return true;
    });
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QTextLine &line = lines[i];
        const bool last = i + 1 == lines.size();
        const int end = line.textStart() + line.textLength();
        if (last && end < text.size()) {
            const QString rest = text.mid(line.textStart()).simplified();
            const QString elided = metrics.elidedText(rest, Qt::ElideRight, rect.width());
            painter->drawText(QPointF(rect.left(), rect.top() + line.y() + line.ascent()), elided);
        } else {
            line.draw(painter, rect.topLeft());
        }
    }
}

} // namespace

QFont NoteNodeView::textFont()
{
    // In canvas points, as the note's size is.
    static const QFont font = [] {
        QFont font = Fonts::systemFont(13, Fonts::Weight::SemiBold);
        font.setPixelSize(13);
        return font;
    }();
    return font;
}

QString trimmingTrailingWhitespace(const QString &text)
{
    qsizetype end = text.size();
    while (end > 0 && text.at(end - 1).isSpace())
        --end;
    return text.left(end);
}

NoteDragHandle::NoteDragHandle(NoteNodeView *noteView) : QGraphicsObject(noteView)
{
    setAcceptedMouseButtons(Qt::NoButton);
    setOpacity(0.0);
}

QRectF NoteDragHandle::boundingRect() const
{
    return {0, 0, handleSize, handleSize};
}

void NoteDragHandle::paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *)
{
    static const QImage image = NamedImages::image(QStringLiteral("dragHandle"));
    if (!image.isNull())
        painter->drawImage(boundingRect(), image);
}

std::shared_ptr<PropertyProtocol> NoteNodeView::noteProperty() const
{
    const std::shared_ptr<Node> node = this->node();
    if (!node)
        return nullptr;
    for (const auto &property : node->properties()) {
        if (property->key() == noteKey)
            return property;
    }
    return nullptr;
}

void NoteNodeView::setupViews()
{
    m_userSize = frameSize();
    const std::shared_ptr<PropertyProtocol> property = noteProperty();
    if (!property)
        return;
    m_dragHandle = new NoteDragHandle(this);
    if (const std::optional<OrderedJson> json = record(*property)) {
        const auto number = [&](const char *key, double fallback) {
            const auto it = json->find(key);
            return it != json->end() && it->is_number() ? it->get<double>() : fallback;
        };
        m_userSize =
            QSizeF(number("width", m_userSize.width()), number("height", m_userSize.height()));
        setFrameSize(m_userSize);
    }
    readText();
}

void NoteNodeView::readText()
{
    const std::shared_ptr<PropertyProtocol> property = noteProperty();
    const std::optional<OrderedJson> json = property ? record(*property) : std::nullopt;
    if (!json)
        return;
    const auto note = json->find("note");
    if (note == json->end())
        return;
    if (note->is_string()) {
        m_text = trimmingTrailingWhitespace(QString::fromStdString(note->get<std::string>()));
    } else if (note->is_object()) {
        const auto body = note->find("body");
        if (body != note->end() && body->is_string())
            m_text = trimmingTrailingWhitespace(QString::fromStdString(body->get<std::string>()));
    }
}

void NoteNodeView::observeProperties()
{
    NodeView::observeProperties();
    if (const std::shared_ptr<PropertyProtocol> property = noteProperty())
        observe(property);
}

void NoteNodeView::applyPropertyChange(const PropertyChange &change)
{
    // A note's look does not follow "node.enabled" or "node.label".
    if (change.key != noteKey)
        return;
    readText();
    invalidateIntrinsicSize();
}

QSizeF NoteNodeView::intrinsicSize() const
{
    // As large as the user made it, and larger where its text needs more: a note shows all of
    // its text unless that is more than its largest size holds.
    const QSizeF needed = neededNoteSize(m_text, m_userSize.width());
    return {std::clamp(std::max(m_userSize.width(), needed.width()), smallestNote.width(),
                       largestNote.width()),
            std::clamp(std::max(m_userSize.height(), needed.height()), smallestNote.height(),
                       largestNote.height())};
}

void NoteNodeView::frameSizeDidChange()
{
    if (m_dragHandle) {
        const QSizeF size = frameSize();
        m_dragHandle->setPos(size.width() - 10 - handleSize, size.height() - 14 - handleSize);
    }
}

void NoteNodeView::setShouldAlwaysDrawBorder(bool always)
{
    m_shouldAlwaysDrawBorder = always;
    update();
}

void NoteNodeView::setSelected(bool selected)
{
    const bool changed = selected != this->selected();
    NodeView::setSelected(selected);
    if (changed)
        setHandleVisible(selected);
}

void NoteNodeView::setHandleVisible(bool visible)
{
    if (!m_dragHandle)
        return;
    auto *animation = new QPropertyAnimation(m_dragHandle, "opacity", m_dragHandle);
    animation->setEndValue(visible ? 1.0 : 0.0);
    animation->setDuration(300);
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

void NoteNodeView::resize(double deltaX, double deltaY)
{
    if (!noteProperty())
        return;
    // The stored size is the frame as dragged; the note shows it within its bounds.
    const QSizeF dragged = frameSize() + QSizeF(deltaX, deltaY);
    m_userSize = dragged;
    QPointF origin = frameOrigin();
    origin.setY(std::max(origin.y(), 10.0));
    origin.setX(std::max(origin.x(), 10.0));
    setFrameOrigin(origin);
    setFrameSize(dragged);
    invalidateIntrinsicSize();
    storeSize("width", dragged.width());
    storeSize("height", dragged.height());
}

void NoteNodeView::storeSize(const char *key, double value)
{
    const std::shared_ptr<PropertyProtocol> property = noteProperty();
    if (!property)
        return;
    std::optional<OrderedJson> json = record(*property);
    if (!json)
        return;
    (*json)[key] = value;
    property->setEncodedValue(QString::fromUtf8(compactJson(*json)));
}

void NoteNodeView::mouseDown(const CanvasMouseEvent &event)
{
    m_resizing = m_dragHandle && m_dragHandle->mapRectToParent(m_dragHandle->boundingRect())
                                     .contains(event.point - frameOrigin());
    NodeView::mouseDown(event);
}

void NoteNodeView::mouseDragged(const CanvasMouseEvent &event)
{
    if (!m_resizing) {
        NodeView::mouseDragged(event);
        return;
    }
    m_dragHandle->setOpacity(1.0);
    resize(event.delta.x(), event.delta.y());
}

void NoteNodeView::mouseUp(const CanvasMouseEvent &event)
{
    m_resizing = false;
    NodeView::mouseUp(event);
}

void NoteNodeView::paintContent(QPainter *painter)
{
    const QRectF bounds(QPointF(0, 0), frameSize());
    QPainterPath box;
    box.addRoundedRect(bounds.adjusted(4, 10, -4, -10), 4, 4);
    const QColor blue = NamedColors::color(QStringLiteral("systemBlue"));
    const bool blank = m_text.trimmed().isEmpty();
    if (selected() || blank || m_shouldAlwaysDrawBorder) {
        const QColor border = selected() ? blue : NamedColors::color(QStringLiteral("lightGray"));
        painter->strokePath(box, QPen(border, 2.0));
    }
    painter->setFont(NoteNodeView::textFont());
    painter->setPen(NamedColors::color(QStringLiteral("labelNodeTextColor")));
    drawWrapped(painter, m_text, bounds.adjusted(textInsetX, textInsetY, -textInsetX, -textInsetY));
}

} // namespace ulvo
