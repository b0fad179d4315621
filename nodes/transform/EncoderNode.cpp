/*
 * Encodes the text of an incoming document and posts the result as a new document. The node's
 * property holds the mode and a shared option holder; execute reads both and leaves the conversion
 * to encodeText, which depends on nothing but its arguments. The JSON functions are lenient on
 * reading, so partly damaged settings still load.
 */
#include "nodes/transform/EncoderNode.h"

#include "graph/Project.h"
#include "records/DocumentPayload.h"
#include "records/PercentEncoding.h"

namespace ulvo {

const QString EncoderPropertyWrapper::upperCaseHexKey =
    QStringLiteral("encodenode.options.upperCaseHex");
const QString EncoderPropertyWrapper::urlEncodeColonKey =
    QStringLiteral("encodenode.options.urlEncodeColon");
const QString EncoderProperty::key = QStringLiteral("encodenode.properties");

EncoderPropertyWrapper::EncoderPropertyWrapper() : options(std::make_shared<OptionHolder>())
{
    // Switches are stored as the strings "0" and "1" and read back with boolValue.
    options->setString(QStringLiteral("0"), upperCaseHexKey);
    options->setString(QStringLiteral("1"), urlEncodeColonKey);
}

void to_json(OrderedJson &json, const EncoderPropertyWrapper &record)
{
    // The holder is serialised first because it can fail; the throw then happens before the output
    // is touched.
    auto holder = record.options->toJson();
    if (!holder)
        throw std::runtime_error(holder.error().message().toStdString());
    json = OrderedJson::object();
    json["options"] = std::move(*holder);
    json["encodingMode"] = int(record.encodingMode);
}

void from_json(const OrderedJson &json, EncoderPropertyWrapper &record)
{
    if (!json.is_object())
        throw std::domain_error("the Encoder node's settings are not an object");
    // Starting from the defaults means that a key skipped below keeps its default rather than the
    // record's earlier value.
    record = EncoderPropertyWrapper();
    if (const auto options = json.find("options"); options != json.end()) {
        if (auto holder = OptionHolder::fromJson(*options, {QStringLiteral("options")}))
            record.options = std::move(*holder);
    }
    if (const auto mode = json.find("encodingMode");
        mode != json.end() && mode->is_number_integer()) {
        // An unknown integer such as 7 gives no mode and falls back to Base64.
        record.encodingMode =
            encodingModeFromRawValue(mode->get<qint64>()).value_or(EncodingMode::Base64);
    }
}

EncoderProperty::EncoderProperty()
    : Property<EncoderPropertyWrapper>(PropertyKey{key}, EncoderPropertyWrapper())
{}

// Base64 and hexadecimal work on UTF-8 bytes, not characters: "é" is the bytes C3 A9 and becomes
// "w6k=" or "c3a9". upperCaseHex affects only the hexadecimal mode, encodeColon only the
// percent-encoding. A mode outside the enum returns the text unchanged.
QString encodeText(const QString &text, EncodingMode mode, bool upperCaseHex, bool encodeColon)
{
    switch (mode) {
    case EncodingMode::Base64:
        return QString::fromLatin1(text.toUtf8().toBase64());
    case EncodingMode::Hex: {
        const QString hex = QString::fromLatin1(text.toUtf8().toHex());
        return upperCaseHex ? hex.toUpper() : hex;
    }
    case EncodingMode::URLEncoded: {
        AsciiSet allowed = urlEncodeAllowedCharacters();
        // The set lists the characters left as they are, so removing the colon from it makes
        // percentEncoded escape it.
        if (encodeColon)
            allowed.reset(size_t(':'));
        return percentEncoded(text, allowed);
    }
    }
    return text;
}

EncoderNode::EncoderNode(Token token) : Node(token)
{
    // The order matters: execute addresses the input as port 0 and the output as port 1.
    addPort(PortType::Input, {PortMessageType::Document}, PortDirection::input, 1);
    addPort(PortType::Output, {PortMessageType::Document}, PortDirection::output, 64);
    addProperty(std::make_shared<EncoderProperty>());
}

std::shared_ptr<EncoderProperty> EncoderNode::encoderProperty() const
{
    return property<EncoderProperty>(EncoderProperty::key);
}

NodeResult EncoderNode::execute(Project &project, RunDelegate *)
{
    // The copied settings still share the option holder with the property.
    const auto settings = encoderProperty()->value();
    const auto input = project.firstIncomingPayload<PayloadType>(*ports().at(0));
    if (input) {
        const QString encoded =
            encodeText(input->text(), settings.encodingMode,
                       settings.options->boolValue(EncoderPropertyWrapper::upperCaseHexKey),
                       settings.options->boolValue(EncoderPropertyWrapper::urlEncodeColonKey));
        Message message;
        message.payload = std::make_shared<DocumentPayload>(
            Document(DocumentLang::Text, encoded, StringEncoding::utf8));
        project.messageBus().post(std::move(message), ports().at(1));
    }
    // A run without input also ends with status Ok.
    return {nullptr, project.messages(*this, PortDirection::output), TriggerStatus::Ok, {}};
}

} // namespace ulvo
