#include "panels/UIPropertyHelper.h"

#include "panels/OptionHolderButton.h"
#include "panels/OptionTextField.h"
#include "panels/UlvoTextField.h"
#include "records/OptionHolder.h"

namespace ulvo {

UIPropertyHelper::UIPropertyHelper(std::weak_ptr<OptionHolder> holder, QObject *parent)
    : QObject(parent), m_holder(std::move(holder))
{}

UlvoTextField *UIPropertyHelper::textField(const QString &key, bool isFlagToggleEnabled,
                                           const QList<OptionFlag> &defaultFlags,
                                           const QString &placeholder)
{
    const auto holder = m_holder.lock();
    const bool hasFlags = holder && holder->flags().contains(key);
    return makeField(key, isFlagToggleEnabled, hasFlags ? holder->flags(key) : defaultFlags,
                     placeholder);
}

UlvoTextField *UIPropertyHelper::secretField(const QString &key, bool isFlagToggleEnabled,
                                             const QList<OptionFlag> &defaultFlags,
                                             const QString &placeholder)
{
    const auto holder = m_holder.lock();
    const bool hasFlags = holder && holder->flags().contains(key);
    QList<OptionFlag> flags = hasFlags ? holder->flags(key) : defaultFlags;
    if ((!holder || holder->isEmptyValue(key)) && !OptionFlag::has(flags, OptionFlag::secure))
        flags.prepend(OptionFlag::secure);
    return makeField(key, isFlagToggleEnabled, flags, placeholder);
}

UlvoTextField *UIPropertyHelper::makeField(const QString &key, bool isFlagToggleEnabled,
                                           const QList<OptionFlag> &flags,
                                           const QString &placeholder)
{
    const auto holder = m_holder.lock();
    auto *field = new UlvoTextField(key, isFlagToggleEnabled, UlvoTextFieldAppearance::regular,
                                    flags, {OptionFlag::variable, OptionFlag::secure});
    if (holder)
        field->setText(holder->stringValue(key).value_or(QString()));
    field->setPlaceholderText(placeholder);
    bindTextField(field);
    connect(field, &UlvoTextField::flagsDidChange, this,
            &UIPropertyHelper::textFieldFlagsDidChange);
    return field;
}

OptionHolderButton *UIPropertyHelper::checkbox(const QString &key, const QString &title)
{
    auto *button = new OptionHolderButton(title);
    button->setObjectName(key);
    const auto holder = m_holder.lock();
    button->setChecked(holder && holder->intValue(key) == 1);
    button->optionKey = key;
    connect(button, &OptionHolderButton::clicked, this,
            [this, button] { checkboxDidToggle(button); });
    return button;
}

namespace {

// Set on a field from the user's first keystroke until its edit ends.
const char *const editingProperty = "ulvoEditing";

} // namespace

void UIPropertyHelper::bindTextField(QLineEdit *field)
{
    connect(field, &QLineEdit::textEdited, this, [this, field] {
        field->setProperty(editingProperty, true);
        textDidChange(field);
    });
    connect(field, &QLineEdit::editingFinished, this, [this, field] {
        // Focus leaving a field the user never typed in is no edit: storing then would replace
        // a sealed value (which reads empty) with nothing. A formatter may have corrected the
        // text as the edit ended, so the text is stored again.
        if (!field->property(editingProperty).toBool())
            return;
        field->setProperty(editingProperty, false);
        textDidChange(field);
    });
}

void UIPropertyHelper::textDidChange(QLineEdit *control)
{
    const auto holder = m_holder.lock();
    if (!holder)
        return;
    if (auto *field = qobject_cast<UlvoTextField *>(control)) {
        holder->setString(field->text(), field->optionId());
        holder->setFlags(field->flags(), field->optionId());
        emit propertyChanged(field->optionId());
    } else if (auto *field = qobject_cast<OptionTextField *>(control)) {
        QString text = field->text();
        if (text.trimmed().isEmpty() && field->defaultValue())
            text = *field->defaultValue();
        holder->setString(text, field->optionKey());
        emit propertyChanged(field->optionKey());
    }
}

void UIPropertyHelper::textFieldFlagsDidChange(UlvoTextField *field)
{
    const auto holder = m_holder.lock();
    if (!holder)
        return;
    holder->setFlags(field->flags(), field->optionId());
    emit propertyChanged(field->optionId());
}

void UIPropertyHelper::checkboxDidToggle(QAbstractButton *control)
{
    auto *button = qobject_cast<OptionHolderButton *>(control);
    if (!button || !button->optionKey)
        return;
    const auto holder = m_holder.lock();
    if (!holder)
        return;
    holder->setString(button->isChecked() ? QStringLiteral("1") : QStringLiteral("0"),
                      *button->optionKey);
    button->applyOptionAction();
    if (button->toggleHandler)
        button->toggleHandler(button);
    emit propertyChanged(*button->optionKey);
}

} // namespace ulvo
