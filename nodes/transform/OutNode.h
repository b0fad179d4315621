#pragma once

#include "graph/Node.h"
#include "graph/Property.h"
#include "records/OptionHolder.h"

#include <memory>

namespace ulvo {

// The print options of an Out node: "outnode.options.highlightEnabled",
// "outnode.options.renderMarkdown" and "outnode.options.formatPrettifyJson" (read by the output
// viewer), and "outnode.options.lineNumberEnabled" (stored, read by nobody). Copies share the
// holder, which guards itself, so the panel and the viewer see the same options.
struct OutNodePropertyWrapper
{
    static const QString highlightEnabledKey;
    static const QString lineNumberEnabledKey;
    static const QString renderMarkdownKey;
    static const QString formatPrettifyJsonKey;

    // All four options on.
    OutNodePropertyWrapper();

    std::shared_ptr<OptionHolder> options;
};

// {"options": <holder>}. A stored record without a readable holder reads as a new one; a holder
// without "formatPrettifyJson" gets it on, while other missing options stay missing (and off).
void to_json(OrderedJson &json, const OutNodePropertyWrapper &record);
void from_json(const OrderedJson &json, OutNodePropertyWrapper &record);

class OutNodeProperty : public Property<OutNodePropertyWrapper>
{
public:
    static const QString key;
    OutNodeProperty();
};

// Marks where output is shown: whatever reaches its input is printed by the output viewer with
// this node's options. The runner never executes it; the viewer looks it up after each node.
class OutNode : public Node
{
public:
    explicit OutNode(Token token);
    NodeType nodeType() const override { return NodeType::Print; }

    std::shared_ptr<OutNodeProperty> outProperty() const;
};

} // namespace ulvo
