/*
 * Hashes the text of an incoming document, with or without a secret key, and posts the digest as
 * text. execute sends HMAC algorithms to hashHmacText and the others to hashDigestText; both
 * return nullopt for what they refuse, which execute turns into a NodeError. The secret key lives
 * in the option holder, flagged as secure, and copies of the settings share that holder.
 * prepareForSave tells the holder how to store it.
 */
#include "nodes/transform/HashNode.h"

#include "graph/NodeError.h"
#include "graph/Project.h"
#include "platform/crypto/Hash.h"
#include "records/DocumentPayload.h"

namespace ulvo {

namespace {

// Indexed by the raw value of the algorithm, so the order must match the enum, from MD5 at 0 to
// HMACSHA512 at 10.
const char *const kAlgorithmNames[] = {
    "MD5",     "SHA1",     "SHA224",     "SHA256",     "SHA385",     "SHA512",
    "HMACMD5", "HMACSHA1", "HMACSHA256", "HMACSHA385", "HMACSHA512",
};

// A plain algorithm and its HMAC variant map to the same digest; whether a key is used depends on
// the caller choosing hash or hmac. SHA385 is computed as Sha384, although the title shows the
// name from the table.
HashAlgorithm cryptoAlgorithm(HashAglorithm algorithm)
{
    switch (algorithm) {
    case HashAglorithm::MD5:
    case HashAglorithm::HMACMD5:
        return HashAlgorithm::Md5;
    case HashAglorithm::SHA1:
    case HashAglorithm::HMACSHA1:
        return HashAlgorithm::Sha1;
    case HashAglorithm::SHA224:
        return HashAlgorithm::Sha224;
    case HashAglorithm::SHA256:
    case HashAglorithm::HMACSHA256:
        return HashAlgorithm::Sha256;
    case HashAglorithm::SHA385:
    case HashAglorithm::HMACSHA385:
        return HashAlgorithm::Sha384;
    case HashAglorithm::SHA512:
    case HashAglorithm::HMACSHA512:
        return HashAlgorithm::Sha512;
    }
    return HashAlgorithm::Md5;
}

QString hexText(const QByteArray &bytes, bool uppercase)
{
    const QString hex = QString::fromLatin1(bytes.toHex());
    return uppercase ? hex.toUpper() : hex;
}

} // namespace

std::optional<HashAglorithm> hashAlgorithmFromRawValue(qint64 raw)
{
    // The limit 10 is the last index of the name table. A new algorithm needs this limit, the
    // table and the switch above changed together.
    if (raw < 0 || raw > 10)
        return std::nullopt;
    return HashAglorithm(raw);
}

QString hashAlgorithmTitle(HashAglorithm algorithm)
{
    // The index is not checked here, so the algorithm must be one of the enum's values, as
    // hashAlgorithmFromRawValue ensures for stored numbers.
    return QString::fromLatin1(kAlgorithmNames[int(algorithm)]);
}

const QString HashPropertyWrapper::secretKeyOption = QStringLiteral("hashnode.options.secretKey");
const QString HashProperty::key = QStringLiteral("hashnode.properties");

HashPropertyWrapper::HashPropertyWrapper() : options(std::make_shared<OptionHolder>())
{
    options->setString(QString(), secretKeyOption);
    options->setFlags({OptionFlag::secure}, secretKeyOption);
}

QString HashPropertyWrapper::secretKey() const
{
    return options->stringValue(secretKeyOption).value_or(QString());
}

// Writes into the shared holder, so other copies of these settings see the new key too.
void HashPropertyWrapper::setSecretKey(const QString &key)
{
    options->setString(key, secretKeyOption);
}

void to_json(OrderedJson &json, const HashPropertyWrapper &record)
{
    // The holder is serialised first, so a failure throws before any output is written.
    auto holder = record.options->toJson();
    if (!holder)
        throw std::runtime_error(holder.error().message().toStdString());
    json = OrderedJson::object();
    json["algorithm"] = int(record.algorithm);
    // This field stays empty because the key is saved inside the options; from_json ignores it
    // when it is empty.
    json["secretKey"] = "";
    json["encodingMode"] = int(record.encodingMode);
    json["uppercase"] = record.uppercase;
    json["options"] = std::move(*holder);
}

void from_json(const OrderedJson &json, HashPropertyWrapper &record)
{
    if (!json.is_object())
        throw std::domain_error("the Hash node's settings are not an object");
    // Filled completely before it replaces the record, so any throw below leaves the caller's
    // settings as they were.
    HashPropertyWrapper read;
    const auto algorithm = hashAlgorithmFromRawValue(json.at("algorithm").get<qint64>());
    const auto mode = encodingModeFromRawValue(json.at("encodingMode").get<qint64>());
    if (!algorithm || !mode)
        throw std::domain_error("unknown hash algorithm or encoding");
    read.algorithm = *algorithm;
    read.encodingMode = *mode;
    read.uppercase = json.at("uppercase").get<bool>();
    // Without this entry the fresh holder from the constructor stays. An entry that cannot be read
    // throws, unlike in the Encoder node, which falls back to its defaults.
    if (const auto options = json.find("options"); options != json.end()) {
        auto holder = OptionHolder::fromJson(*options, {QStringLiteral("options")});
        if (!holder)
            throw std::domain_error(holder.error().message().toStdString());
        read.options = std::move(*holder);
    }
    // A key of an earlier version, stored in plain text; it is sealed at the next save.
    const auto plainKey = json.find("secretKey");
    // The plain key is taken over only if the options have neither a value nor a sealed one. With
    // no options, a plain "abc" becomes the key; if the options already hold "xyz", that one
    // stays.
    if (plainKey != json.end() && plainKey->is_string() && !plainKey->get<std::string>().empty() &&
        read.options->isEmptyValue(HashPropertyWrapper::secretKeyOption) &&
        !read.options->isSealed(HashPropertyWrapper::secretKeyOption))
        read.setSecretKey(toQString(plainKey->get<std::string>()));
    // A holder read from JSON has replaced the one the constructor flagged, so the flag is set
    // again.
    read.options->setFlags({OptionFlag::secure}, HashPropertyWrapper::secretKeyOption);
    record = std::move(read);
}

HashProperty::HashProperty()
    : Property<HashPropertyWrapper>(PropertyKey{key}, HashPropertyWrapper())
{}

// Asks for encrypted secure values only when secureValuesStoreEncrypted is on and storeEncrypted
// is off. The change reaches the saved settings even through a copy of the value, since copies
// share the holder.
void HashProperty::prepareForSave(Project &project)
{
    const auto projectOptions = project.options();
    value().options->setStoreEncrypted(
        projectOptions->boolValue(QStringLiteral("project.options.secureValuesStoreEncrypted")) &&
        !projectOptions->boolValue(QStringLiteral("project.options.storeEncrypted")));
}

std::optional<QString> hashDigestText(const QString &text, HashAglorithm algorithm,
                                      EncodingMode encodingMode, bool uppercase)
{
    // HMAC algorithms need a key, which this function does not take, so they are refused rather
    // than hashed without one.
    if (isHmac(algorithm))
        return std::nullopt;
    const CryptoResult digest = hash(cryptoAlgorithm(algorithm), text.toUtf8());
    if (!digest.ok())
        return std::nullopt;
    switch (encodingMode) {
    case EncodingMode::Base64:
        // Deliberately the Base64 of the hexadecimal text, not of the digest bytes.
        return QString::fromLatin1(digest.bytes.toHex().toBase64());
    case EncodingMode::Hex:
        return hexText(digest.bytes, uppercase);
    case EncodingMode::URLEncoded:
        // Hexadecimal digits need no percent-escaping, so this mode is plain lowercase
        // hexadecimal, whatever the uppercase setting says.
        return hexText(digest.bytes, false);
    }
    return std::nullopt;
}

// Accepts only HMAC algorithms, and no URLEncoded mode: that combination gives nullopt, so the
// node's run ends in the hashing error.
std::optional<QString> hashHmacText(const QString &text, HashAglorithm algorithm,
                                    const QString &secretKey, EncodingMode encodingMode,
                                    bool uppercase)
{
    if (!isHmac(algorithm) || encodingMode == EncodingMode::URLEncoded)
        return std::nullopt;
    const CryptoResult mac = hmac(cryptoAlgorithm(algorithm), secretKey.toUtf8(), text.toUtf8());
    if (!mac.ok())
        return std::nullopt;
    if (encodingMode == EncodingMode::Hex)
        return hexText(mac.bytes, uppercase);
    // Encodes the MAC's bytes directly, while hashDigestText encodes their hexadecimal text. For
    // SHA-256's 32 bytes, this gives 44 characters and the other 88, so the two cannot share one
    // helper as they stand.
    return QString::fromLatin1(mac.bytes.toBase64());
}

HashNode::HashNode(Token token) : Node(token)
{
    // The input must be added first, because execute uses port 0 for reading and port 1 for
    // posting.
    addPort(PortType::Input, {PortMessageType::Document}, PortDirection::input, 1);
    addPort(PortType::Output, {PortMessageType::Document}, PortDirection::output, 64);
    addProperty(std::make_shared<HashProperty>());
}

std::shared_ptr<HashProperty> HashNode::hashProperty() const
{
    return property<HashProperty>(HashProperty::key);
}

NodeResult HashNode::execute(Project &project, RunDelegate *)
{
    const HashPropertyWrapper settings = hashProperty()->value();
    const auto input = project.firstIncomingPayload<DocumentPayload>(*ports().at(0));
    if (input) {
        const QString text = input->documentText();
        // The same isHmac test guards both functions, so the choice here must agree with it or the
        // result would be nullopt.
        const auto result = isHmac(settings.algorithm)
                                ? hashHmacText(text, settings.algorithm, settings.secretKey(),
                                               settings.encodingMode, settings.uppercase)
                                : hashDigestText(text, settings.algorithm, settings.encodingMode,
                                                 settings.uppercase);
        // The text may be a secret (a password, a token): the message never quotes it.
        if (!result)
            throw NodeError(shared_from_this(),
                            QStringLiteral("Error while hashing string with ") +
                                hashAlgorithmTitle(settings.algorithm),
                            ErrorLevel::Warning);
        // Reached only with a result; a failed hash has thrown by now and posts nothing.
        Message message;
        message.payload = std::make_shared<DocumentPayload>(
            Document(DocumentLang::Text, *result, StringEncoding::utf8));
        project.messageBus().post(std::move(message), ports().at(1));
    }
    return {nullptr, project.messages(*this, PortDirection::output), TriggerStatus::Ok, {}};
}

} // namespace ulvo
