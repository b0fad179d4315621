#include "editor/ui/TagContainer.h"

#include "platform/theme/Fonts.h"
#include "platform/theme/NamedColors.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace ulvo {

TagContainer::TagContainer(QWidget *parent) : QWidget(parent)
{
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
    // A square centred in the row, whatever the row's height.
    const int side = std::min(width(), height()) - 4;
    const QRectF square((width() - side) / 2.0, (height() - side) / 2.0, side, side);
    QPainterPath path;
    path.addRoundedRect(square, 2, 2);
    painter.fillPath(path, NamedColors::color(colorName(m_type)));
    QFont font = Fonts::systemFont(10, Fonts::Weight::Bold);
    font.setWeight(QFont::Black);
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(square, Qt::AlignCenter, QString(letter(m_type)));
}

} // namespace ulvo
