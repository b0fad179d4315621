#pragma once

#include "graph/Node.h"
#include "graph/Property.h"
#include "nodes/transform/EncodingMode.h"
#include "records/OptionHolder.h"

#include <memory>

namespace ulvo {

// The Encoder node's settings: the output encoding and its options
// ("encodenode.options.upperCaseHex", off, and "encodenode.options.urlEncodeColon", on). Copies
// share the option holder, which guards itself.
struct EncoderPropertyWrapper
{
    static const QString upperCaseHexKey;
    static const QString urlEncodeColonKey;

    EncoderPropertyWrapper();

    std::shared_ptr<OptionHolder> options;
    EncodingMode encodingMode = EncodingMode::Base64;
};

// {"options": <holder>, "encodingMode": n}. A missing or unreadable holder reads as the
// defaults, a missing or unknown mode as Base64.
void to_json(OrderedJson &json, const EncoderPropertyWrapper &record);
void from_json(const OrderedJson &json, EncoderPropertyWrapper &record);

class EncoderProperty : public Property<EncoderPropertyWrapper>
{
public:
    static const QString key;
    EncoderProperty();
};

// `text` in the given encoding: Base64 or hexadecimal of its UTF-8 bytes, or percent-encoded
// with ":" escaped only when `encodeColon` is set.
QString encodeText(const QString &text, EncodingMode mode, bool upperCaseHex, bool encodeColon);

// Encodes the text of its input as Base64, hexadecimal or percent-encoding and posts it as a
// plain-text document. Without input it posts nothing.
class EncoderNode : public Node
{
public:
    explicit EncoderNode(Token token);
    NodeType nodeType() const override { return NodeType::Encoder; }
    NodeResult execute(Project &project, RunDelegate *delegate) override;

    std::shared_ptr<EncoderProperty> encoderProperty() const;
};

} // namespace ulvo
