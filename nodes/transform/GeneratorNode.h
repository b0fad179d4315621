#pragma once

#include "graph/Node.h"
#include "graph/Property.h"
#include "nodes/transform/DateGenerator.h"
#include "nodes/transform/NonceGenerator.h"
#include "nodes/transform/NumberGenerator.h"
#include "nodes/transform/PKCEGenerator.h"

#include <variant>

namespace ulvo {

// One of the five generators; the alternative's position is its GeneratorType.
using Generator =
    std::variant<DateGenerator, NonceGenerator, NumberGenerator, PKCEGenerator, UUIDGenerator>;

GeneratorType generatorType(const Generator &generator);
// A new generator of the type with its default settings (a date generator gives
// now, in the system's time zone and locale).
Generator makeDefaultGenerator(GeneratorType type);

// The Generator node's setting. A plain value: a panel edits a copy and stores
// it back through the property, so a run always reads one consistent generator.
struct GeneratorPropertyWrapper
{
    Generator generator = DateGenerator::makeDefault();
};

// {"generatorType": n, "generator": {the generator's own record}}; both
// required.
void to_json(OrderedJson &json, const GeneratorPropertyWrapper &record);
void from_json(const OrderedJson &json, GeneratorPropertyWrapper &record);

class GeneratorProperty : public Property<GeneratorPropertyWrapper>
{
public:
    static const QString key;
    GeneratorProperty();
};

// Generates one value per run and posts it as a document; it has no inputs.
class GeneratorNode : public Node
{
public:
    explicit GeneratorNode(Token token);
    NodeType nodeType() const override { return NodeType::Generator; }
    NodeResult execute(Project &project, RunDelegate *delegate) override;

    std::shared_ptr<GeneratorProperty> generatorProperty() const;
};

} // namespace ulvo
