#pragma once

#include "graph/Node.h"
#include "graph/Property.h"
#include "nodes/transform/TidyUtil.h"
#include "records/OptionHolder.h"

#include <memory>

namespace ulvo {

using TidyOutputType = TidyUtil::OutputType;

// "HTML", "XHTML", "XML": what the panel lists.
QString tidyOutputTypeTitle(TidyOutputType type);

// The Tidy node's settings: the output type, and an option holder kept for the file format (no
// option of it is read).
struct TidyNodePropertyWrapper
{
    std::shared_ptr<OptionHolder> options = std::make_shared<OptionHolder>();
    TidyOutputType outputType = TidyOutputType::HTML;
};

// {"options": <holder>, "outputType": 0-2}; both are required.
void to_json(OrderedJson &json, const TidyNodePropertyWrapper &record);
void from_json(const OrderedJson &json, TidyNodePropertyWrapper &record);

class TidyNodeProperty : public Property<TidyNodePropertyWrapper>
{
public:
    static const QString key;
    TidyNodeProperty();
};

// Cleans the HTML, XML or SVG at its input with TidyUtil and posts the result as a document of
// the output type's language, created by this node. Other input is refused with a warning.
// Markup that cannot be cleaned (too deep, too large, too costly for the helper's limits) goes on
// as received, in its own language, with a warning that says why; Stop kills the helper and ends
// the run.
class TidyNode : public Node
{
public:
    explicit TidyNode(Token token);
    NodeType nodeType() const override { return NodeType::Tidy; }
    NodeResult execute(Project &project, RunDelegate *delegate) override;

    std::shared_ptr<TidyNodeProperty> tidyProperty() const;
};

} // namespace ulvo
