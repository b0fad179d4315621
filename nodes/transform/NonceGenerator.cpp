/*
 * Produces random text for two generators, a nonce and a UUID, and stores their settings as JSON.
 * Both follow the same path: draw from the secure random source, turn a failed draw into
 * GeneratorError, shape the bytes and wrap the text in a document. The two types have the same
 * pair of fields, so their JSON functions share one writer and one reader.
 */
#include "nodes/transform/NonceGenerator.h"

#include "base/LUUID.h"
#include "platform/crypto/Random.h"

namespace ulvo {

namespace {

const QString kRandomSourceFailed = QStringLiteral("The secure random source failed");

void writeLengthAndEncoding(OrderedJson &json, qint64 length, NonceEncoding encoding)
{
    json = OrderedJson::object();
    json["length"] = length;
    json["encoding"] = int(encoding);
}

void readLengthAndEncoding(const OrderedJson &json, qint64 &length, NonceEncoding &encoding)
{
    const auto &storedLength = json.at("length");
    const auto &storedEncoding = json.at("encoding");
    if (!storedLength.is_number_integer() || !storedEncoding.is_number_integer())
        throw std::domain_error("length and encoding must be integers");
    // Read as a 64-bit integer and range-checked before the cast, so a stored 3 or -1 throws
    // instead of becoming an enum value without a name.
    const auto rawEncoding = storedEncoding.get<qint64>();
    if (rawEncoding < 0 || rawEncoding > 2)
        throw std::domain_error("unknown nonce encoding");
    // Assigned only after both checks have passed, so a throw leaves the caller's fields as they
    // were.
    length = storedLength.get<qint64>();
    encoding = NonceEncoding(rawEncoding);
}

} // namespace

Document NonceGenerator::generate() const
{
    if (length < 0 || length > maxLength)
        throw GeneratorError(QStringLiteral("The nonce length %1 is not between 0 and %2")
                                 .arg(length)
                                 .arg(maxLength));
    const auto bytes = randomAlphanumericBytes(length);
    if (!bytes)
        throw GeneratorError(kRandomSourceFailed);
    // The length counts the characters drawn, not those written: 32 characters give 32 plain, 44
    // as Base64 and 64 as hexadecimal.
    switch (encoding) {
    case NonceEncoding::Default:
        return generatedDocument(QString::fromLatin1(*bytes));
    case NonceEncoding::Base64:
        return generatedDocument(QString::fromLatin1(bytes->toBase64()));
    case NonceEncoding::Hex:
        return generatedDocument(QString::fromLatin1(bytes->toHex()));
    }
    return generatedDocument(QString());
}

Document UUIDGenerator::generate() const
{
    const CryptoResult bytes = randomBytes(16);
    if (!bytes.ok())
        throw GeneratorError(kRandomSourceFailed);
    LUUID uuid;
    std::copy(bytes.bytes.cbegin(), bytes.bytes.cend(), uuid.uuid.begin());
    // Version 4 (random) and the variant of RFC 4122.
    uuid.uuid[6] = std::uint8_t((uuid.uuid[6] & 0x0F) | 0x40);
    // Keeps the low six bits and sets the top two to 10: 0xFF becomes 0xBF, 0x00 becomes 0x80.
    uuid.uuid[8] = std::uint8_t((uuid.uuid[8] & 0x3F) | 0x80);
    return generatedDocument(uuid.uuidString());
}

void to_json(OrderedJson &json, const NonceGenerator &generator)
{
    writeLengthAndEncoding(json, generator.length, generator.encoding);
}

void from_json(const OrderedJson &json, NonceGenerator &generator)
{
    readLengthAndEncoding(json, generator.length, generator.encoding);
}

void to_json(OrderedJson &json, const UUIDGenerator &generator)
{
    writeLengthAndEncoding(json, generator.length, generator.encoding);
}

void from_json(const OrderedJson &json, UUIDGenerator &generator)
{
    readLengthAndEncoding(json, generator.length, generator.encoding);
}

} // namespace ulvo
