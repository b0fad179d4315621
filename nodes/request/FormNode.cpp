/*
 * Turns the rows and files that reach a node into one form record and posts it on the node's
 * output. The ports are addressed by position, so the order in which the constructor adds them is
 * part of how the other methods work. execute gathers both inputs, settles the form type, posts
 * the record and then reads back the output messages as its result.
 */
#include "nodes/request/FormNode.h"

#include "graph/Project.h"
#include "nodes/request/StoredOptions.h"
#include "records/CollectionPayload.h"
#include "records/FilePayload.h"
#include "records/FormPayload.h"

namespace ulvo {

void to_json(OrderedJson &json, const FormPropertyWrapper &wrapper)
{
    json = OrderedJson{{"formType", static_cast<int>(wrapper.formType)}};
}

void from_json(const OrderedJson &json, FormPropertyWrapper &wrapper)
{
    // The stored number is checked before it becomes an enum; a missing member, a wrong type or an
    // unknown number throws and leaves the wrapper as it was.
    const auto type = formTypeFromRawValue(requiredMember(json, "formType").get<int>());
    if (!type)
        throw std::runtime_error("form type out of range");
    wrapper.formType = *type;
}

FormProperty::FormProperty()
    : Property(PropertyKey{QStringLiteral("formnode.property")}, FormPropertyWrapper{})
{}

FormNode::FormNode(Token token) : Node(token)
{
    // Positions 0, 1 and 2 are used below as values, files and output; a port added in between
    // would shift them.
    addPort(PortType::Values, {PortMessageType::Collection}, PortDirection::input, 1);
    addPort(PortType::File, {PortMessageType::File}, PortDirection::input, 2147483647);
    addPort(PortType::Form, {PortMessageType::Form}, PortDirection::output, 64);
    m_property = std::make_shared<FormProperty>();
    addProperty(m_property);
}

QList<FormElement> FormNode::collectFormValues(const Project &project) const
{
    QList<FormElement> values;
    for (const Message &message : project.messageBus().messages(*ports().at(0), project)) {
        // Payloads of another type are passed over. Rows with empty or repeated keys are kept, as
        // a form may repeat a field.
        if (const auto *collection =
                dynamic_cast<const CollectionPayload *>(message.payload.get())) {
            for (const auto &row : collection->data().elements)
                values.append(FormElement{row->key(), row->value()});
        }
    }
    return values;
}

QList<File> FormNode::collectFormFiles(const Project &project) const
{
    QList<File> files;
    for (const Message &message : project.messageBus().messages(*ports().at(1), project)) {
        if (const auto *file = dynamic_cast<const FilePayload *>(message.payload.get()))
            files.append(file->data());
    }
    return files;
}

FormType FormNode::inferFormType(const Project &project) const
{
    // Goes by links, not by files received: one enabled source that delivers nothing still gives
    // Multipart, while a disabled one does not count.
    for (const auto &source : project.links(*ports().at(1))) {
        if (source && source->enabled())
            return FormType::Multipart;
    }
    return FormType::URLEncoded;
}

NodeResult FormNode::execute(Project &project, RunDelegate *)
{
    Form form;
    form.formValues = collectFormValues(project);
    form.files = collectFormFiles(project);
    form.type = m_property->value().formType;
    // The inferred type goes into this run's record alone; the stored setting stays Inferred, so
    // the next run decides afresh.
    if (form.type == FormType::Inferred)
        form.type = inferFormType(project);

    const auto output = ports().at(2);
    Message message;
    message.payload = std::make_shared<FormPayload>(std::move(form));
    project.messageBus().post(std::move(message), output);

    NodeResult result;
    // Read after the post, so that the new record can be among the messages returned.
    result.messages = project.messages(*this, PortDirection::output);
    return result;
}

} // namespace ulvo
