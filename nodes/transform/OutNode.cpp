/*
 * Defines the Out node's print options, how they are saved and restored, and the node that carries
 * them. The node's constructor adds one input port and the property holding the options;
 * outProperty() finds that property again by its key. Reading is lenient: only a record that is
 * not an object throws here, while a missing or unreadable holder falls back to the defaults.
 */
#include "nodes/transform/OutNode.h"

namespace ulvo {

const QString OutNodePropertyWrapper::highlightEnabledKey =
    QStringLiteral("outnode.options.highlightEnabled");
const QString OutNodePropertyWrapper::lineNumberEnabledKey =
    QStringLiteral("outnode.options.lineNumberEnabled");
const QString OutNodePropertyWrapper::renderMarkdownKey =
    QStringLiteral("outnode.options.renderMarkdown");
const QString OutNodePropertyWrapper::formatPrettifyJsonKey =
    QStringLiteral("outnode.options.formatPrettifyJson");
const QString OutNodeProperty::key = QStringLiteral("outnode.property");

OutNodePropertyWrapper::OutNodePropertyWrapper() : options(std::make_shared<OptionHolder>())
{
    // Options are held as text, "1" meaning on.
    for (const QString *option :
         {&highlightEnabledKey, &lineNumberEnabledKey, &renderMarkdownKey, &formatPrettifyJsonKey})
        options->setString(QStringLiteral("1"), *option);
}

void to_json(OrderedJson &json, const OutNodePropertyWrapper &record)
{
    auto holder = record.options->toJson();
    if (!holder)
        throw std::runtime_error(holder.error().message().toStdString());
    json = OrderedJson::object();
    json["options"] = std::move(*holder);
}

void from_json(const OrderedJson &json, OutNodePropertyWrapper &record)
{
    if (!json.is_object())
        throw std::domain_error("the Out node's options are not an object");
    // Starts from a new holder instead of changing the present one, which copies of the record may
    // share. It also supplies the defaults for the early returns below.
    record = OutNodePropertyWrapper();
    const auto options = json.find("options");
    if (options == json.end())
        return;
    auto holder = OptionHolder::fromJson(*options, {QStringLiteral("options")});
    if (!holder)
        return;
    // Replaces the defaults as a whole, so options absent from the stored holder are not filled
    // in, except the one handled next.
    record.options = std::move(*holder);
    if (!record.options->value(OutNodePropertyWrapper::formatPrettifyJsonKey))
        record.options->setString(QStringLiteral("1"),
                                  OutNodePropertyWrapper::formatPrettifyJsonKey);
}

OutNodeProperty::OutNodeProperty()
    : Property<OutNodePropertyWrapper>(PropertyKey{key}, OutNodePropertyWrapper())
{}

OutNode::OutNode(Token token) : Node(token)
{
    addPort(PortType::AnyValue, allPortMessageTypes(), PortDirection::input, 64);
    addProperty(std::make_shared<OutNodeProperty>());
}

std::shared_ptr<OutNodeProperty> OutNode::outProperty() const
{
    return property<OutNodeProperty>(OutNodeProperty::key);
}

} // namespace ulvo
