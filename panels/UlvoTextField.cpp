#include "panels/UlvoTextField.h"

#include "panels/MustacheHighlight.h"
#include "panels/Popover.h"
#include "panels/UlvoTextFieldPropertyController.h"
#include "platform/theme/NamedColors.h"
#include "platform/theme/NamedImages.h"

#include <QContextMenuEvent>
#include <QEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>

namespace ulvo {

namespace {

constexpr int flagButtonWidth = 40;
constexpr int revealButtonWidth = 44;
// QLineEdit draws its text this far in from its text margins.
constexpr int lineEditTextInset = 2;

void setFlag(QList<OptionFlag> &flags, OptionFlag flag, bool on)
{
    if (on) {
        if (!flags.contains(flag))
            flags.append(flag);
    } else {
        flags.removeAll(flag);
    }
}

} // namespace

UlvoTextField::UlvoTextField(const QString &optionId, bool isFlagToggleEnabled,
                             UlvoTextFieldAppearance appearance, const QList<OptionFlag> &flags,
                             const QList<OptionFlag> &visibleFlags, QWidget *parent)
    : QLineEdit(parent), m_optionId(optionId), m_flags(flags), m_visibleFlags(visibleFlags),
      m_isFlagToggleEnabled(isFlagToggleEnabled), m_fieldAppearance(appearance)
{
    setObjectName(optionId);
    setFrame(false);
    QPalette palette = this->palette();
    // The field draws its own frame and background (see paintEvent).
    palette.setColor(QPalette::Base, Qt::transparent);
    setPalette(palette);
    setMinimumHeight(26);

    m_flagButton = new QToolButton(this);
    m_flagButton->setObjectName(QStringLiteral("flagButton"));
    m_flagButton->setIcon(QIcon(QPixmap::fromImage(NamedImages::image(QStringLiteral("gear")))));
    m_flagButton->setAutoRaise(true);
    m_flagButton->setFocusPolicy(Qt::NoFocus);
    m_flagButton->setCursor(Qt::ArrowCursor);
    m_flagButton->setToolTip(QStringLiteral("Flags"));
    m_flagButton->setVisible(isFlagToggleEnabled);
    connect(m_flagButton, &QToolButton::clicked, this, &UlvoTextField::flagMenu);

    m_revealButton = new QToolButton(this);
    m_revealButton->setObjectName(QStringLiteral("revealButton"));
    m_revealButton->setText(QStringLiteral("Show"));
    m_revealButton->setAutoRaise(true);
    m_revealButton->setFocusPolicy(Qt::NoFocus);
    m_revealButton->setCursor(Qt::ArrowCursor);
    connect(m_revealButton, &QToolButton::clicked, this, [this] { setRevealed(!m_revealed); });

    updateCell();
}

bool UlvoTextField::variablesEnabled() const
{
    return OptionFlag::has(m_flags, OptionFlag::variable) && !isSecure();
}

void UlvoTextField::flagMenu()
{
    if (m_flagPopover)
        m_flagPopover->close();
    auto *popover = new Popover(new UlvoTextFieldPropertyController(this), QSize(300, 100), this);
    m_flagPopover = popover;
    popover->showRelativeTo(m_flagButton);
}

void UlvoTextField::setRevealed(bool revealed)
{
    m_revealed = revealed && isSecure();
    m_revealButton->setText(m_revealed ? QStringLiteral("Hide") : QStringLiteral("Show"));
    setEchoMode(isSecure() && !m_revealed ? QLineEdit::Password : QLineEdit::Normal);
    update();
}

void UlvoTextField::setSecureEnabled(bool enabled)
{
    setFlag(m_flags, OptionFlag::secure, enabled);
    m_revealed = false;
    updateCell();
    emit flagsDidChange(this);
    if (m_flagPopover)
        m_flagPopover->close();
}

void UlvoTextField::setMustacheEnabled(bool enabled)
{
    setFlag(m_flags, OptionFlag::variable, enabled);
    update();
    setFocus(Qt::OtherFocusReason);
    emit flagsDidChange(this);
    if (m_flagPopover)
        m_flagPopover->close();
}

bool UlvoTextField::isTextQuery(Qt::InputMethodQuery query)
{
    switch (query) {
    case Qt::ImSurroundingText:
    case Qt::ImCurrentSelection:
    case Qt::ImTextBeforeCursor:
    case Qt::ImTextAfterCursor:
        return true;
    default:
        return false;
    }
}

QVariant UlvoTextField::inputMethodQuery(Qt::InputMethodQuery query) const
{
    if (isSecure() && isTextQuery(query))
        return QString();
    return QLineEdit::inputMethodQuery(query);
}

void UlvoTextField::updateCell()
{
    const int rightMargin = (!m_isFlagToggleEnabled                                ? 10
                             : m_fieldAppearance == UlvoTextFieldAppearance::table ? 30
                                                                                   : 50) +
                            (isSecure() ? revealButtonWidth : 0);
    const int xPadding = m_fieldAppearance == UlvoTextFieldAppearance::regular ? 10 : 0;
    setTextMargins(xPadding, 0, rightMargin, 0);
    setEchoMode(isSecure() && !m_revealed ? QLineEdit::Password : QLineEdit::Normal);
    m_revealButton->setText(m_revealed ? QStringLiteral("Hide") : QStringLiteral("Show"));
    m_revealButton->setVisible(isSecure());
    placeFlagButton();
    if (hasFocus())
        clearFocus();
    update();
}

void UlvoTextField::placeFlagButton()
{
    const int height = qMin(this->height(), 24);
    m_flagButton->setGeometry(width() - flagButtonWidth, (this->height() - height) / 2,
                              flagButtonWidth, height);
    const int revealRight = m_isFlagToggleEnabled ? width() - flagButtonWidth : width() - 4;
    m_revealButton->setGeometry(revealRight - revealButtonWidth, (this->height() - height) / 2,
                                revealButtonWidth, height);
}

bool UlvoTextField::event(QEvent *event)
{
    // A secure field shows no tool tip: nothing about its value leaves the mask.
    if (event->type() == QEvent::ToolTip && isSecure())
        return true;
    return QLineEdit::event(event);
}

void UlvoTextField::keyPressEvent(QKeyEvent *event)
{
    // A revealed secret is shown, never handed out.
    if (isSecure() && (event->matches(QKeySequence::Copy) || event->matches(QKeySequence::Cut))) {
        event->accept();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

void UlvoTextField::contextMenuEvent(QContextMenuEvent *event)
{
    if (isSecure()) {
        event->accept();
        return;
    }
    QLineEdit::contextMenuEvent(event);
}

void UlvoTextField::paintEvent(QPaintEvent *event)
{
    if (m_fieldAppearance == UlvoTextFieldAppearance::regular) {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath frame;
        frame.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 5, 5);
        painter.fillPath(frame, NamedColors::color(QStringLiteral("controlBackgroundColor")));
        painter.setPen(QPen(NamedColors::color(QStringLiteral("ulvoFieldBorder")), 1));
        painter.drawPath(frame);
    }
    // While the user edits, the line edit draws; otherwise tokens get their marks.
    if (variablesEnabled() && !hasFocus() && !text().isEmpty()) {
        QPainter painter(this);
        const QMargins margins = textMargins();
        const QRectF textRect =
            QRectF(contentsRect())
                .adjusted(margins.left() + lineEditTextInset, 0, -margins.right(), 0);
        MustacheHighlight::drawLine(painter, text(), font(), palette().color(QPalette::Text),
                                    textRect, true);
        return;
    }
    QLineEdit::paintEvent(event);
}

void UlvoTextField::resizeEvent(QResizeEvent *event)
{
    QLineEdit::resizeEvent(event);
    placeFlagButton();
}

} // namespace ulvo
