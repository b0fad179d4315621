#include "documents/ui/SecretViewContainer.h"

#include "platform/theme/NamedColors.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>

namespace ulvo {

SecretViewContainer::SecretViewContainer(const std::optional<QString> &secret, QWidget *parent)
    : QFrame(parent), m_secret(secret)
{
    setObjectName(QStringLiteral("secretContainer"));
    // Wider than 220 points only when a secret needs it, so no character is cut off.
    setMinimumWidth(220);
    setFixedHeight(40);
    const QString secondary =
        NamedColors::color(QStringLiteral("secondaryLabelColor")).name(QColor::HexArgb);
    setStyleSheet(QStringLiteral("ulvo--SecretViewContainer { border: 2px solid %1; "
                                 "border-radius: 4px; }")
                      .arg(secondary));
    setCursor(Qt::PointingHandCursor);
    setToolTip(tr("Click to show the secret; click again to hide it."));

    m_secretField = new QLabel(toggleMessageString());
    m_secretField->setObjectName(QStringLiteral("secretField"));
    m_secretField->setTextFormat(Qt::PlainText);
    m_secretField->setAlignment(Qt::AlignCenter);
    QFont font = m_secretField->font();
    font.setPointSize(13);
    font.setWeight(QFont::DemiBold);
    m_secretField->setFont(font);
    m_secretField->setStyleSheet(
        QStringLiteral("color: %1; background: transparent;").arg(secondary));
    m_secretField->setTextInteractionFlags(Qt::NoTextInteraction);
    // A click on the revealed text hides it; the label would otherwise take the click for
    // its selection.
    m_secretField->installEventFilter(this);

    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(4, 0, 4, 0);
    layout->addWidget(m_secretField);
}

SecretViewContainer::~SecretViewContainer()
{
    forgetSecret();
}

QString SecretViewContainer::toggleMessageString()
{
    return tr("Click to show secret");
}

void SecretViewContainer::setSecret(const std::optional<QString> &secret)
{
    forgetSecret();
    m_secret = secret;
    if (!m_secret)
        hideSecret();
    else if (m_revealed)
        m_secretField->setText(*m_secret);
}

void SecretViewContainer::toggleSecretVisibility()
{
    if (!m_revealed && m_secret) {
        m_revealed = true;
        m_secretField->setText(*m_secret);
        m_secretField->setTextInteractionFlags(Qt::TextSelectableByMouse |
                                               Qt::TextSelectableByKeyboard);
        m_secretField->setCursor(Qt::IBeamCursor);
        return;
    }
    hideSecret();
}

void SecretViewContainer::hideSecret()
{
    m_revealed = false;
    m_revealedByPress = false;
    m_secretField->setTextInteractionFlags(Qt::NoTextInteraction);
    m_secretField->setText(toggleMessageString());
    m_secretField->setCursor(Qt::PointingHandCursor);
}

void SecretViewContainer::forgetSecret()
{
    // The text the label showed is gone with setText(); the copy kept here is overwritten
    // before its memory is released.
    if (m_secret)
        m_secret->fill(QChar(0));
    m_secret.reset();
}

void SecretViewContainer::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        toggleSecretVisibility();
    QFrame::mousePressEvent(event);
}

void SecretViewContainer::hideEvent(QHideEvent *event)
{
    hideSecret();
    QFrame::hideEvent(event);
}

bool SecretViewContainer::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_secretField) {
        if (event->type() == QEvent::MouseButtonPress) {
            auto *mouse = static_cast<QMouseEvent *>(event);
            m_pressedAt = mouse->position().toPoint();
            if (!m_revealed && mouse->button() == Qt::LeftButton) {
                toggleSecretVisibility();
                m_revealedByPress = m_revealed;
                return true;
            }
        } else if (event->type() == QEvent::MouseButtonRelease && m_revealedByPress) {
            // The release of the click that showed the secret: it stays shown until the next
            // click, not only while the button is held.
            m_revealedByPress = false;
            return true;
        } else if (event->type() == QEvent::MouseButtonRelease && m_revealed) {
            auto *mouse = static_cast<QMouseEvent *>(event);
            // A click hides the secret; a drag selects part of it.
            const bool click = (mouse->position().toPoint() - m_pressedAt).manhattanLength() <
                               QApplication::startDragDistance();
            if (click && mouse->button() == Qt::LeftButton && !m_secretField->hasSelectedText()) {
                hideSecret();
                return true;
            }
        }
    }
    return QFrame::eventFilter(watched, event);
}

} // namespace ulvo
