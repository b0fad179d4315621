#pragma once

#include "transfer/Cookie.h"

#include <QWidget>

class QCheckBox;
class QDateTimeEdit;

namespace ulvo {

// The expiry popover of one cookie: "Expires" switches between a session cookie and one that
// expires (at first now), the picker sets the instant. It edits its own copy of the cookie and
// hands every change to its owner through cookieDidChange(); nothing is written to the file.
class CookieDateValueController : public QWidget
{
    Q_OBJECT

public:
    explicit CookieDateValueController(Cookie cookie, QWidget *parent = nullptr);

    const Cookie &cookie() const { return m_cookie; }
    QCheckBox *expiresCheckbox() const { return m_expires; }
    QDateTimeEdit *datePicker() const { return m_datePicker; }

    // Toggles by the cookie's state: an expiring cookie becomes a session cookie, a session
    // cookie expires now.
    void enableDate();
    void pickerChanged();

signals:
    void cookieDidChange(const ulvo::Cookie &cookie);

private:
    Cookie m_cookie;
    QCheckBox *m_expires = nullptr;
    QDateTimeEdit *m_datePicker = nullptr;
};

} // namespace ulvo
