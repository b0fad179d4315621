#include "nodes/transform/LabelNode.h"

namespace ulvo {

const QString NoteNodeProperty::key = QStringLiteral("labelnode.property");

void to_json(OrderedJson &json, const LabelNodePropertyWrapper &record)
{
    using Number = nlohmann::adl_serializer<QPointF>;
    json = OrderedJson::object();
    json["note"] = record.note.toJson();
    json["width"] = Number::coordinate<OrderedJson>(record.width);
    json["height"] = Number::coordinate<OrderedJson>(record.height);
}

void from_json(const OrderedJson &json, LabelNodePropertyWrapper &record)
{
    if (!json.is_object())
        throw std::domain_error("the label record is not an object");
    record = LabelNodePropertyWrapper();
    if (const auto note = json.find("note"); note != json.end()) {
        if (auto document = Document::fromJson(*note))
            record.note = std::move(*document);
        else if (note->is_string())
            record.note = Document(DocumentLang::Text, toQString(note->get<std::string>()),
                                   StringEncoding::utf8);
    }
    const auto readSize = [&json](const char *name, double &size) {
        const auto member = json.find(name);
        if (member != json.end() && member->is_number() && std::isfinite(member->get<double>()))
            size = member->get<double>();
    };
    readSize("width", record.width);
    readSize("height", record.height);
}

NoteNodeProperty::NoteNodeProperty()
    : Property<LabelNodePropertyWrapper>(PropertyKey{key}, LabelNodePropertyWrapper())
{}

LabelNode::LabelNode(Token token) : Node(token)
{
    addProperty(std::make_shared<NoteNodeProperty>());
}

std::shared_ptr<NoteNodeProperty> LabelNode::noteProperty() const
{
    return property<NoteNodeProperty>(NoteNodeProperty::key);
}

} // namespace ulvo
