#pragma once

#include "graph/Node.h"
#include "graph/Property.h"
#include "records/Form.h"

namespace ulvo {

// The Form node's stored setting: how its form is sent. Inferred lets each run decide.
struct FormPropertyWrapper
{
    FormType formType = FormType::Inferred;
};

// {"formType": 0-3}, required.
void to_json(OrderedJson &json, const FormPropertyWrapper &wrapper);
void from_json(const OrderedJson &json, FormPropertyWrapper &wrapper);

class FormProperty : public Property<FormPropertyWrapper>
{
public:
    FormProperty();
};

// Gathers the rows reaching its Values input and the files reaching its File input into one
// form record and posts it. The transfer turns the record into the body's bytes.
class FormNode : public Node
{
public:
    explicit FormNode(Token token);

    NodeType nodeType() const override { return NodeType::Form; }
    NodeResult execute(Project &project, RunDelegate *delegate) override;

    std::shared_ptr<FormProperty> formProperty() const { return m_property; }

    // Every row of every collection that reached the Values input, in bus order, as it is.
    QList<FormElement> collectFormValues(const Project &project) const;
    // The file of every file payload that reached the File input, in link order.
    QList<File> collectFormFiles(const Project &project) const;
    // Multipart when at least one enabled node is linked to the File input, else URLEncoded.
    // Reads only links and enabled states, so the panel may call it outside a run.
    FormType inferFormType(const Project &project) const;

private:
    std::shared_ptr<FormProperty> m_property;
};

} // namespace ulvo
