/*
 * Paints a completion tag from the stored kind alone: setType records it and schedules a repaint,
 * in which paintEvent takes the fill from colorName and the glyph from letter.
 */
#include "editor/ui/TagContainer.h"

#include "platform/theme/Fonts.h"
#include "platform/theme/NamedColors.h"

#include <QPainter>
#include <QPainterPath>

namespace ulvo {

TagContainer::TagContainer(QWidget *parent) : QWidget(parent)
{
    // With paintEvent's inset of 2 on both sides, this leaves a tag 16 wide; the height is left to
    // the layout.
    setFixedWidth(20);
}

void TagContainer::setType(AutoCompleteEntryType type)
{
    m_type = type;
    update();
}

QChar TagContainer::letter(AutoCompleteEntryType type)
{
    switch (type) {
    case AutoCompleteEntryType::javascript:
        return u'S';
    case AutoCompleteEntryType::ulvoEnvironment:
        return u'E';
    case AutoCompleteEntryType::graphQL:
        return u'G';
    // A kind without its own case here and in colorName shows as a blue V, as the initial
    // ulvoVariable does.
    default:
        return u'V';
    }
}

QString TagContainer::colorName(AutoCompleteEntryType type)
{
    switch (type) {
    case AutoCompleteEntryType::javascript:
    case AutoCompleteEntryType::graphQL:
        return QStringLiteral("systemPink");
    case AutoCompleteEntryType::ulvoEnvironment:
        return QStringLiteral("systemGreen");
    default:
        return QStringLiteral("systemBlue");
    }
}

void TagContainer::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The whole tag, 2 points in from every edge.
    const QRectF tag = QRectF(rect()).adjusted(2, 2, -2, -2);
    QPainterPath path;
    path.addRoundedRect(tag, 2, 2);
    painter.fillPath(path, NamedColors::color(colorName(m_type)));
    QFont font = Fonts::systemFont(10, Fonts::Weight::Bold);
    font.setWeight(QFont::ExtraBold);
    painter.setFont(font);
    painter.setPen(Qt::white);
    // Drawn after the fill, which would otherwise cover the letter.
    painter.drawText(tag, Qt::AlignCenter, QString(letter(m_type)));
}

} // namespace ulvo
