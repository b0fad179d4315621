/*
 * Paints a rounded label whose text and colour both follow from one stored kind. Changing the kind
 * fixes a new size and schedules a repaint, which reads the kind again. Measuring and painting
 * share tagFont, so the width reserved suits the text drawn.
 */
#include "picker/PickerCatTypeTag.h"

#include "platform/theme/Fonts.h"
#include "platform/theme/NamedColors.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace ulvo {

namespace {

QFont tagFont()
{
    return Fonts::systemFont(11, Fonts::Weight::Bold);
}

} // namespace

PickerCatTypeTag::PickerCatTypeTag(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("pickerCatTag"));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setFixedSize(sizeHint());
}

void PickerCatTypeTag::setCatType(CatType type)
{
    m_catType = type;
    // sizeHint measures the text of m_catType, so the new kind has to be stored before this call.
    setFixedSize(sizeHint());
    updateGeometry();
    update();
}

QString PickerCatTypeTag::text() const
{
    return m_catType == CatType::snippet ? QStringLiteral("SNIPPET") : QStringLiteral("NODE");
}

QColor PickerCatTypeTag::fillColor() const
{
    if (m_catType == CatType::snippet)
        return QColor(0x4f, 0x6a, 0x8f);
    return NamedColors::color(QStringLiteral("darkGray"));
}

QSize PickerCatTypeTag::sizeHint() const
{
    const QFontMetricsF metrics(tagFont());
    // Rounded up so that no fraction of the text's width is lost: 50.3 gives 51 + 20 = 71.
    return QSize(int(std::ceil(metrics.boundingRect(text()).width())) + 20, 24);
}

void PickerCatTypeTag::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds = rect();
    QPainterPath capsule;
    capsule.addRoundedRect(bounds, bounds.height() / 2, bounds.height() / 2);
    painter.fillPath(capsule, fillColor());
    painter.setFont(tagFont());
    painter.setPen(Qt::white);
    painter.drawText(bounds, Qt::AlignCenter, text());
}

} // namespace ulvo
