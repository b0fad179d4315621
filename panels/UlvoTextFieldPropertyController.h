#pragma once

#include <QPointer>
#include <QWidget>

namespace ulvo {

class OptionCheck;
class UlvoTextField;

// The content of a text field's flags popover: a "Secure" and a "Variables" check box, each
// shown only when the field offers that flag. A click hands the new state to the field, which
// updates itself, tells its owner and closes the popover.
class UlvoTextFieldPropertyController : public QWidget
{
    Q_OBJECT

public:
    explicit UlvoTextFieldPropertyController(UlvoTextField *field, QWidget *parent = nullptr);

    UlvoTextField *field() const { return m_field; }
    OptionCheck *secureCheck() const { return m_secure; }
    OptionCheck *variablesCheck() const { return m_variables; }

private:
    void enablePassword(bool on);
    void enableMustache(bool on);

    QPointer<UlvoTextField> m_field;
    OptionCheck *m_secure = nullptr;
    OptionCheck *m_variables = nullptr;
};

} // namespace ulvo
