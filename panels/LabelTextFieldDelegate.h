#pragma once

#include "graph/TypedProperties.h"

#include <QObject>

#include <memory>

class QLineEdit;

namespace ulvo {

// Edits a node's "node.label" through a line edit: every change stores the field's text,
// trimmed of white space and line breaks, in the property (whose observers, the node's view on
// the canvas among them, redraw), and says the document changed.
//
// The property is held weakly: a node deleted while its label is edited takes the property with
// it and the field then writes nowhere.
class LabelTextFieldDelegate : public QObject
{
    Q_OBJECT

public:
    // Serves `field`, which must outlive nothing but itself: the delegate is the field's child.
    LabelTextFieldDelegate(std::weak_ptr<StringProperty> property, QLineEdit *field);

    std::shared_ptr<StringProperty> property() const { return m_property.lock(); }

signals:
    // The label was written (on each change, and once more when an edit ends).
    void documentEdited();

private:
    void store(QLineEdit *field);

    std::weak_ptr<StringProperty> m_property;
};

} // namespace ulvo
