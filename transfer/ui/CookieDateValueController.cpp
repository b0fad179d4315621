/*
 * Lets the user switch one cookie between having an expiry and having none, and pick the instant.
 * The cookie's own expiry is the state that counts; the checkbox and the picker are brought into
 * line with it. The cookie holds UTC while the picker shows local time, and each change is
 * announced with the whole cookie.
 */
#include "transfer/ui/CookieDateValueController.h"

#include <QCheckBox>
#include <QDateTimeEdit>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace ulvo {

CookieDateValueController::CookieDateValueController(Cookie cookie, QWidget *parent)
    : QWidget(parent), m_cookie(std::move(cookie))
{
    setObjectName(QStringLiteral("cookieDateValueController"));
    m_expires = new QCheckBox(QStringLiteral("Expires"));
    m_expires->setObjectName(QStringLiteral("expiresCheckbox"));
    m_expires->setChecked(m_cookie.expires.has_value());
    // Connected to clicked, which setChecked() does not emit, so enableDate() can set the box
    // without calling itself again.
    connect(m_expires, &QCheckBox::clicked, this, &CookieDateValueController::enableDate);

    m_datePicker = new QDateTimeEdit;
    m_datePicker->setObjectName(QStringLiteral("datePicker"));
    m_datePicker->setDisplayFormat(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    m_datePicker->setTimeSpec(Qt::LocalTime);
    m_datePicker->setVisible(m_cookie.expires.has_value());
    if (m_cookie.expires)
        m_datePicker->setDateTime(m_cookie.expires->toLocalTime());
    // Connected after the picker got its first value, so opening the popover reports no change.
    connect(m_datePicker, &QDateTimeEdit::dateTimeChanged, this,
            &CookieDateValueController::pickerChanged);

    auto *stack = new QVBoxLayout(this);
    stack->setContentsMargins(10, 10, 10, 10);
    stack->setSpacing(10);
    stack->addWidget(m_expires, 0, Qt::AlignLeft);
    stack->addWidget(m_datePicker, 0, Qt::AlignLeft);
    setFixedWidth(240);
}

void CookieDateValueController::enableDate()
{
    if (m_cookie.expires) {
        m_cookie.expires.reset();
        m_datePicker->hide();
    } else {
        // Whole seconds: the file keeps no more.
        const QDateTime now =
            QDateTime::fromSecsSinceEpoch(QDateTime::currentSecsSinceEpoch(), Qt::UTC);
        m_cookie.expires = now;
        // The expiry is already set here, so without the blocker pickerChanged() would announce
        // the same change a second time.
        const QSignalBlocker blocker(m_datePicker);
        m_datePicker->setDateTime(now.toLocalTime());
        m_datePicker->show();
    }
    m_expires->setChecked(m_cookie.expires.has_value());
    emit cookieDidChange(m_cookie);
}

void CookieDateValueController::pickerChanged()
{
    if (!m_cookie.expires)
        return;
    // Converted back for the cookie: 14:00 picked at two hours ahead of UTC is kept as 12:00 UTC.
    m_cookie.expires = m_datePicker->dateTime().toUTC();
    emit cookieDidChange(m_cookie);
}

} // namespace ulvo
