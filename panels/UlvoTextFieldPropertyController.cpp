/*
 * Builds the two flag check boxes of a text field's popover and passes their clicks on. The boxes
 * take their state from the field once, when they are built, and are not refreshed afterwards.
 * From then on control runs one way, from a click through a private handler into the field's own
 * setter.
 */
#include "panels/UlvoTextFieldPropertyController.h"

#include "editor/ui/OptionCheck.h"
#include "panels/UlvoTextField.h"

#include <QVBoxLayout>

namespace ulvo {

UlvoTextFieldPropertyController::UlvoTextFieldPropertyController(UlvoTextField *field,
                                                                 QWidget *parent)
    : QWidget(parent), m_field(field)
{
    m_secure = new OptionCheck(QStringLiteral("Secure"));
    m_secure->setObjectName(QStringLiteral("secureCheck"));
    m_secure->flag = OptionFlag::secure;
    m_secure->setChecked(OptionFlag::has(field->flags(), OptionFlag::secure));
    m_secure->setVisible(OptionFlag::has(field->visibleFlags(), OptionFlag::secure));
    // The boxes listen to clicked, which setChecked does not emit, so filling in a state from code
    // never reaches the field as if the user had switched it.
    connect(m_secure, &OptionCheck::clicked, this,
            &UlvoTextFieldPropertyController::enablePassword);

    m_variables = new OptionCheck(QStringLiteral("Variables"));
    m_variables->setObjectName(QStringLiteral("variablesCheck"));
    m_variables->flag = OptionFlag::variable;
    m_variables->setChecked(OptionFlag::has(field->flags(), OptionFlag::variable));
    m_variables->setVisible(OptionFlag::has(field->visibleFlags(), OptionFlag::variable));
    connect(m_variables, &OptionCheck::clicked, this,
            &UlvoTextFieldPropertyController::enableMustache);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, 10, 10, 10);
    layout->setSpacing(10);
    layout->addWidget(m_secure);
    layout->addWidget(m_variables);
    layout->addStretch();
}

void UlvoTextFieldPropertyController::enablePassword(bool on)
{
    // The QPointer turns null when the field is destroyed, so a click that comes after that is
    // dropped.
    if (m_field)
        m_field->setSecureEnabled(on);
}

void UlvoTextFieldPropertyController::enableMustache(bool on)
{
    if (m_field)
        m_field->setMustacheEnabled(on);
}

} // namespace ulvo
