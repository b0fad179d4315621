#include "panels/Labels.h"

#include "platform/theme/NamedColors.h"

#include <QLabel>
#include <QPushButton>

namespace ulvo {

QLabel *makeLabel(const QString &text, const QFont &font, bool selectable)
{
    auto *label = new QLabel(text);
    label->setFont(font);
    label->setAutoFillBackground(false);
    // Plain text only: a title is never read as markup.
    label->setTextFormat(Qt::PlainText);
    label->setTextInteractionFlags(selectable
                                       ? Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard
                                       : Qt::NoTextInteraction);
    return label;
}

QPushButton *makeLinkButton(const QString &title)
{
    auto *button = new QPushButton(title);
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    // A style sheet, not the palette: the platform styles draw a flat button's frame and
    // padding whatever the palette says.
    button->setStyleSheet(
        QStringLiteral("QPushButton { color: %1; border: none; text-align: left; padding: 0; }")
            .arg(NamedColors::color(QStringLiteral("systemBlue")).name()));
    return button;
}

} // namespace ulvo
