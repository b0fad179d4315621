/*
 * Draws a request method as a small rounded badge within a line of text. Inserting stores the
 * method as a number in the format of one object character; the layout's handler reads it back
 * both to size the badge and to paint it. Sizing and painting use the same label font, so the
 * measured label fits what is drawn.
 */
#include "editor/MethodStatusAttachment.h"

#include "editor/EditorTheme.h"
#include "platform/theme/Fonts.h"

#include <QAbstractTextDocumentLayout>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QTextCursor>
#include <QTextDocument>

namespace ulvo {

namespace {

QvHttpMethod methodOf(const QTextFormat &format)
{
    // A missing or unknown number falls back to Get, so there is always a presentation to draw.
    return qvHttpMethodFromRawValue(format.intProperty(MethodStatusAttachment::MethodProperty))
        .value_or(QvHttpMethod::Get);
}

} // namespace

MethodStatusAttachment::BadgeTextAttributes MethodStatusAttachment::badgeTextAttributes()
{
    QFont font = Fonts::systemFont(9);
    font.setWeight(QFont::Black);
    return {font, QColor(Qt::white), QColor(Qt::black), 0.5};
}

void MethodStatusAttachment::registerWith(QTextDocument *document)
{
    document->documentLayout()->registerHandler(objectType, new MethodStatusAttachment(document));
}

void MethodStatusAttachment::insert(QTextCursor &cursor, QvHttpMethod method)
{
    // Starts from the cursor's format to keep its font, from which intrinsicSize takes the line
    // height.
    QTextCharFormat format = cursor.charFormat();
    format.setObjectType(objectType);
    format.setProperty(MethodProperty, int(method));
    cursor.insertText(QString(QChar::ObjectReplacementCharacter), format);
}

QSizeF MethodStatusAttachment::badgeSize(QvHttpMethod method, qreal lineHeight)
{
    const qreal height = std::max<qreal>(0, lineHeight - 2);
    const QFontMetricsF metrics(badgeTextAttributes().font);
    const QRectF measured = metrics.boundingRect(QRectF(0, 0, 40, height), Qt::AlignLeft,
                                                 presentation(method).shortLabel);
    return {std::min<qreal>(measured.width(), 40) + 6, std::min(measured.height(), height)};
}

QSizeF MethodStatusAttachment::intrinsicSize(QTextDocument *, int, const QTextFormat &format)
{
    const qreal lineHeight = QFontMetricsF(format.toCharFormat().font()).height();
    return badgeSize(methodOf(format), lineHeight);
}

void MethodStatusAttachment::drawObject(QPainter *painter, const QRectF &rect, QTextDocument *, int,
                                        const QTextFormat &format)
{
    const QvHttpMethodPresentation shown = presentation(methodOf(format));
    const BadgeTextAttributes attributes = badgeTextAttributes();
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    QPainterPath badge;
    badge.addRoundedRect(rect, 3, 3);
    painter->fillPath(badge, EditorTheme::colorFromHex(shown.color));

    // The label filled and finely outlined, centred in the badge.
    const QFontMetricsF metrics(attributes.font);
    const qreal x = rect.center().x() - metrics.horizontalAdvance(shown.shortLabel) / 2;
    // Turns the centre into a baseline: with ascent 9, descent 3 and centre 10, the baseline is 13
    // and the text spans 4 to 16.
    const qreal y = rect.center().y() + (metrics.ascent() - metrics.descent()) / 2;
    QPainterPath label;
    label.addText(QPointF(x, y), attributes.font, shown.shortLabel);
    // Outlined first, so the fill covers the inner half of the stroke and the letters keep their
    // full weight.
    painter->strokePath(label, QPen(attributes.strokeColor, attributes.strokeWidth));
    painter->fillPath(label, attributes.color);
    painter->restore();
}

} // namespace ulvo
