#pragma once

#include "graph/Node.h"
#include "graph/Property.h"
#include "records/Document.h"

namespace ulvo {

// A note on the canvas: its text as a document and the size of its view in points. Query nodes
// keep one too.
struct LabelNodePropertyWrapper
{
    // Text, body "label", UTF-8, with the variable, wrap and auto-pair flags.
    Document note{DocumentLang::Text, QStringLiteral("label"), StringEncoding::utf8};
    double width = 100.0;
    // The standard height of a node on the canvas.
    double height = 56.0;
};

// {"note": <document>, "width": n, "height": n}. A note stored as a plain string becomes a Text
// document; an unreadable or missing note, width or height reads as that of a new label, so a
// damaged size never costs the note its text.
void to_json(OrderedJson &json, const LabelNodePropertyWrapper &record);
void from_json(const OrderedJson &json, LabelNodePropertyWrapper &record);

class NoteNodeProperty : public Property<LabelNodePropertyWrapper>
{
public:
    static const QString key;
    NoteNodeProperty();
};

// A note on the canvas. It has no ports, so it is never linked and never runs.
class LabelNode : public Node
{
public:
    explicit LabelNode(Token token);
    NodeType nodeType() const override { return NodeType::Label; }

    std::shared_ptr<NoteNodeProperty> noteProperty() const;
};

} // namespace ulvo
