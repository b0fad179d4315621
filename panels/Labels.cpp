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

TruncatingLabel::TruncatingLabel(Qt::TextElideMode mode, QWidget *parent)
    : QLabel(parent), m_mode(mode)
{
    setTextFormat(Qt::PlainText);
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
}

void TruncatingLabel::setFullText(const QString &text)
{
    m_fullText = text;
    setToolTip(text);
    elide();
    updateGeometry();
}

QSize TruncatingLabel::minimumSizeHint() const
{
    return {0, QLabel::minimumSizeHint().height()};
}

QSize TruncatingLabel::sizeHint() const
{
    return {fontMetrics().horizontalAdvance(m_fullText), QLabel::sizeHint().height()};
}

void TruncatingLabel::resizeEvent(QResizeEvent *event)
{
    QLabel::resizeEvent(event);
    elide();
}

void TruncatingLabel::elide()
{
    setText(fontMetrics().elidedText(m_fullText, m_mode, contentsRect().width()));
}

} // namespace ulvo
