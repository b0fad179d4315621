/*
 * Builds text fields, number fields, check boxes and popups filled from an option holder, and
 * writes the user's edits back to it. Control signals lead to the slots at the end, which ask
 * writableHolder() for the holder, store strings or flags under the control's key and then emit
 * propertyChanged(). Filling a control relies on signals that only user input raises, so showing a
 * value does not write it. Secrets pass through sealedFlags(), whose answer depends on whether the
 * key is still empty, so it has to run before the text is stored.
 */
#include "panels/UIPropertyHelper.h"

#include "panels/Labels.h"
#include "panels/OptionTextField.h"
#include "panels/UlvoTextField.h"
#include "platform/theme/Fonts.h"
#include "records/OptionHolder.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QValidator>

namespace ulvo {

namespace {

// Set on a field from the user's first keystroke until its edit ends.
const char *const editingProperty = "ulvoEditing";

} // namespace

UIPropertyHelper::UIPropertyHelper(std::weak_ptr<OptionHolder> holder, QObject *parent)
    : QObject(parent), m_holder(std::move(holder))
{}

// The gate is asked first; without one, writes pass. Null means the gate refused or the holder has
// gone, and callers then drop the edit without a signal. The returned pointer keeps the holder
// alive for the length of the write.
std::shared_ptr<OptionHolder> UIPropertyHelper::writableHolder() const
{
    if (m_gate && !m_gate())
        return nullptr;
    return m_holder.lock();
}

// A null holder counts as holding no value. For an empty key {variable} becomes {secure,
// variable}, a list that already has the secure flag stays as it is, and a key with a value gets
// its flags back unchanged.
QList<OptionFlag> UIPropertyHelper::sealedFlags(const OptionHolder *holder, const QString &key,
                                                QList<OptionFlag> flags)
{
    if ((!holder || holder->isEmptyValue(key)) && !OptionFlag::has(flags, OptionFlag::secure))
        flags.prepend(OptionFlag::secure);
    return flags;
}

UlvoTextField *UIPropertyHelper::textField(const QString &key, bool isFlagToggleEnabled,
                                           const QList<OptionFlag> &defaultFlags,
                                           const QString &placeholder)
{
    const auto holder = m_holder.lock();
    // The test is whether the key has an entry, not whether its flags are empty, so a user who
    // switched all flags off does not get the defaults back.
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
    return makeField(key, isFlagToggleEnabled,
                     sealedFlags(holder.get(), key, hasFlags ? holder->flags(key) : defaultFlags),
                     placeholder);
}

void UIPropertyHelper::storeSecret(const QString &key, const QString &text)
{
    const auto holder = writableHolder();
    if (!holder)
        return;
    // Flags go first: once the text is stored the key is no longer empty, and sealedFlags() would
    // not add the secure flag.
    holder->setFlags(sealedFlags(holder.get(), key, holder->flags(key)), key);
    holder->setString(text, key);
    emit propertyChanged(key);
}

UlvoTextField *UIPropertyHelper::makeField(const QString &key, bool isFlagToggleEnabled,
                                           const QList<OptionFlag> &flags,
                                           const QString &placeholder)
{
    const auto holder = m_holder.lock();
    auto *field = new UlvoTextField(key, isFlagToggleEnabled, UlvoTextFieldAppearance::regular,
                                    flags, {OptionFlag::variable, OptionFlag::secure});
    // setText() does not raise textEdited, so filling the field is not taken for an edit.
    if (holder)
        field->setText(holder->stringValue(key).value_or(QString()));
    field->setPlaceholderText(placeholder);
    bindTextField(field);
    connect(field, &UlvoTextField::flagsDidChange, this,
            &UIPropertyHelper::textFieldFlagsDidChange);
    return field;
}

QWidget *UIPropertyHelper::number(const QString &key, const Number &spec)
{
    // Passing this binder as the delegate is what binds the field; calling bindTextField() here as
    // well would connect it twice.
    auto *field = new OptionTextField(key, this, spec.placeholder, spec.defaultValue);
    if (const auto holder = m_holder.lock())
        field->setText(holder->stringValue(key).value_or(QString()));
    if (spec.validator)
        field->setValidator(spec.validator(field));
    if (spec.width > 0)
        field->setFixedWidth(spec.width);
    if (spec.unit.isEmpty())
        return field;
    auto *row = new QWidget;
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    layout->addWidget(field);
    layout->addWidget(makeLabel(spec.unit, Fonts::systemFont(12), false));
    layout->addStretch(1);
    return row;
}

OptionHolderButton *UIPropertyHelper::checkbox(const QString &key, const QString &title)
{
    auto *button = new OptionHolderButton(title);
    button->setObjectName(key);
    const auto holder = m_holder.lock();
    // Only the integer 1 shows as checked; a stored 2 shows as off and stays stored until the user
    // clicks.
    button->setChecked(holder && holder->intValue(key) == 1);
    button->optionKey = key;
    // clicked, unlike toggled, is not raised by setChecked(), so the state set above writes
    // nothing.
    connect(button, &OptionHolderButton::clicked, this,
            [this, button] { checkboxDidToggle(button); });
    m_bindings.append({key, button});
    return button;
}

// Only records the rows. checkboxDidToggle() applies the action after its value is stored, so a
// refused write leaves the rows as they were.
void UIPropertyHelper::governs(OptionHolderButton *box, QList<GridRow> rows, OptionAction action)
{
    box->optionAction = action;
    box->rows = std::move(rows);
}

QComboBox *UIPropertyHelper::choice(const QString &key, const QString &objectName,
                                    const QList<Choice> &items, int fallback)
{
    auto *popUp = new QComboBox;
    popUp->setObjectName(objectName);
    for (const Choice &item : items)
        popUp->addItem(item.first, item.second);
    // The number is read as the nodes read it: a missing or unreadable value is 0.
    const auto holder = m_holder.lock();
    // A missing value reads as 0 and so picks an item numbered 0 before the fallback is
    // considered. With items 0, 1 and 2 and a stored 5, findData() gives -1 and the fallback is
    // shown.
    const int stored = holder ? popUp->findData(holder->intValue(key)) : -1;
    popUp->setCurrentIndex(stored >= 0 ? stored : fallback);
    // Only a pick writes: a stored number the popup lacks stays until the user picks an item.
    connect(popUp, &QComboBox::activated, this, [this, popUp, key](int index) {
        const auto holder = writableHolder();
        if (!holder || index < 0)
            return;
        holder->setString(QString::number(popUp->itemData(index).toLongLong()), key);
        emit propertyChanged(key);
    });
    m_bindings.append({key, popUp});
    return popUp;
}

QComboBox *UIPropertyHelper::choice(const QString &key, const QString &objectName,
                                    const QStringList &titles, int fallback)
{
    QList<Choice> items;
    // The position becomes the stored number, so three titles store 0, 1 and 2; reordering them
    // would change what saved numbers mean.
    for (qsizetype index = 0; index < titles.size(); ++index)
        items.append({titles.at(index), index});
    return choice(key, objectName, items, fallback);
}

// The key is recorded for bindings(), but each write reads it from the field again. A line edit of
// neither known class gets no binding, and textDidChange() ignores it.
void UIPropertyHelper::bindTextField(QLineEdit *field)
{
    if (auto *flagged = qobject_cast<UlvoTextField *>(field))
        m_bindings.append({flagged->optionId(), field});
    else if (auto *plain = qobject_cast<OptionTextField *>(field))
        m_bindings.append({plain->optionKey(), field});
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
        // Cleared before storing, because Return and the later loss of focus both raise
        // editingFinished; the second one then finds no edit to store.
        field->setProperty(editingProperty, false);
        textDidChange(field);
    });
}

void UIPropertyHelper::textDidChange(QLineEdit *control)
{
    const auto holder = writableHolder();
    if (!holder)
        return;
    if (auto *field = qobject_cast<UlvoTextField *>(control)) {
        holder->setString(field->text(), field->optionId());
        holder->setFlags(field->flags(), field->optionId());
        emit propertyChanged(field->optionId());
    } else if (auto *field = qobject_cast<OptionTextField *>(control)) {
        // Text of only spaces counts as blank: with a default of "30" it stores "30", without a
        // default the spaces are stored as typed. The field's own text is not changed here.
        QString text = field->text();
        if (text.trimmed().isEmpty() && field->defaultValue())
            text = *field->defaultValue();
        holder->setString(text, field->optionKey());
        emit propertyChanged(field->optionKey());
    }
}

void UIPropertyHelper::textFieldFlagsDidChange(UlvoTextField *field)
{
    const auto holder = writableHolder();
    if (!holder)
        return;
    // Writing the text along with the flags could replace a sealed value, which reads as empty,
    // with nothing.
    holder->setFlags(field->flags(), field->optionId());
    emit propertyChanged(field->optionId());
}

void UIPropertyHelper::checkboxDidToggle(QAbstractButton *control)
{
    auto *button = qobject_cast<OptionHolderButton *>(control);
    if (!button || !button->optionKey)
        return;
    const auto holder = writableHolder();
    if (!holder)
        return;
    holder->setString(button->isChecked() ? QStringLiteral("1") : QStringLiteral("0"),
                      *button->optionKey);
    // The new value is already in the holder here, so the handler can read it. The button is used
    // again for the signal below, so the handler must not delete it directly.
    button->applyOptionAction();
    if (button->toggleHandler)
        button->toggleHandler(button);
    emit propertyChanged(*button->optionKey);
}

} // namespace ulvo
