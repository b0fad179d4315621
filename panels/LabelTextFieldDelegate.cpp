#include "panels/LabelTextFieldDelegate.h"

#include <QLineEdit>

namespace ulvo {

LabelTextFieldDelegate::LabelTextFieldDelegate(std::weak_ptr<StringProperty> property,
                                               QLineEdit *field)
    : QObject(field), m_property(std::move(property))
{
    connect(field, &QLineEdit::textEdited, this, [this, field] { store(field); });
    connect(field, &QLineEdit::editingFinished, this, [this, field] {
        // Leaving a field that was never typed in changes nothing.
        if (field->isModified())
            store(field);
    });
}

void LabelTextFieldDelegate::store(QLineEdit *field)
{
    const auto property = m_property.lock();
    if (!property)
        return;
    // Setting the value notifies the property's observers.
    property->setValue(field->text().trimmed());
    emit documentEdited();
}

} // namespace ulvo
