/*
 * Builds a line edit that carries its option key and default value and offers itself to a helper
 * for binding.
 */
#include "panels/OptionTextField.h"

#include "panels/UIPropertyHelper.h"

namespace ulvo {

OptionTextField::OptionTextField(const QString &optionKey, UIPropertyHelper *delegate,
                                 const QString &placeholder, std::optional<QString> defaultValue,
                                 QWidget *parent)
    : QLineEdit(parent), m_optionKey(optionKey), m_defaultValue(std::move(defaultValue))
{
    setObjectName(optionKey);
    setPlaceholderText(placeholder);
    // Comes last, so the helper finds the key and default already set.
    if (delegate)
        delegate->bindTextField(this);
}

} // namespace ulvo
