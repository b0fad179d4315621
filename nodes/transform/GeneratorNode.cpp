/*
 * Runs whichever generator the node's property holds and posts its document. The generators sit in
 * a variant, so std::visit picks the matching generate or JSON function without a common base
 * class. Saving writes the kind's number beside the generator's record, and loading uses that
 * number to choose the type to decode.
 */
#include "nodes/transform/GeneratorNode.h"

#include "graph/NodeError.h"
#include "graph/Project.h"
#include "records/DocumentPayload.h"

namespace ulvo {

namespace {

// Turns a run-time number into a compile-time type by trying the variant's positions in turn. For
// type 2, positions 0 and 1 do not match, and position 2 decodes a NumberGenerator.
template <std::size_t Index = 0>
Generator decodeGenerator(std::size_t type, const OrderedJson &json)
{
    // The constexpr test ends the recursion: variant_alternative_t would not compile for a
    // position past the last alternative.
    if constexpr (Index < std::variant_size_v<Generator>) {
        if (type == Index)
            return json.get<std::variant_alternative_t<Index, Generator>>();
        return decodeGenerator<Index + 1>(type, json);
    } else {
        throw std::domain_error("unknown generator type");
    }
}

} // namespace

// Reads the static type constant of the alternative held. It must equal the alternative's position
// in the variant, or saved records would be decoded as another type.
GeneratorType generatorType(const Generator &generator)
{
    return std::visit([](const auto &alternative) { return alternative.type; }, generator);
}

Generator makeDefaultGenerator(GeneratorType type)
{
    switch (type) {
    case GeneratorType::Date:
        return DateGenerator::makeDefault();
    case GeneratorType::Nonce:
        return NonceGenerator();
    case GeneratorType::Number:
        return NumberGenerator();
    case GeneratorType::PKCE:
        return PKCEGenerator();
    case GeneratorType::UUID:
        return UUIDGenerator();
    }
    return DateGenerator::makeDefault();
}

void to_json(OrderedJson &json, const GeneratorPropertyWrapper &record)
{
    json = OrderedJson::object();
    json["generatorType"] = int(generatorType(record.generator));
    json["generator"] =
        std::visit([](const auto &generator) { return OrderedJson(generator); }, record.generator);
}

void from_json(const OrderedJson &json, GeneratorPropertyWrapper &record)
{
    const auto &type = json.at("generatorType");
    // The check comes before the conversion to an unsigned size, where a negative number would
    // wrap to a huge one.
    if (!type.is_number_integer() || !generatorTypeFromRawValue(type.get<qint64>()))
        throw std::domain_error("unknown generator type");
    // The assignment happens after decoding has succeeded, so a throw leaves the record unchanged.
    record.generator = decodeGenerator(type.get<std::size_t>(), json.at("generator"));
}

const QString GeneratorProperty::key = QStringLiteral("generatornode.property");

GeneratorProperty::GeneratorProperty()
    : Property<GeneratorPropertyWrapper>(PropertyKey{key}, GeneratorPropertyWrapper())
{}

GeneratorNode::GeneratorNode(Token token) : Node(token)
{
    addPort(PortType::Output, {PortMessageType::Document}, PortDirection::output, 64);
    addProperty(std::make_shared<GeneratorProperty>());
}

std::shared_ptr<GeneratorProperty> GeneratorNode::generatorProperty() const
{
    return property<GeneratorProperty>(GeneratorProperty::key);
}

NodeResult GeneratorNode::execute(Project &project, RunDelegate *)
{
    // Works on a copy, so a later change of the property does not alter the generator in use.
    const Generator generator = generatorProperty()->value().generator;
    Document document;
    try {
        document =
            std::visit([](const auto &alternative) { return alternative.generate(); }, generator);
    } catch (const GeneratorError &error) {
        // Adds the node to the error so that the failure can be tied to it; exceptions of other
        // types pass through untouched.
        throw NodeError(shared_from_this(), error.message(), ErrorLevel::Error);
    }
    Message message;
    message.payload = std::make_shared<DocumentPayload>(std::move(document));
    project.messageBus().post(std::move(message), ports().at(0));
    return {nullptr, project.messages(*this, PortDirection::output), TriggerStatus::Ok, {}};
}

} // namespace ulvo
