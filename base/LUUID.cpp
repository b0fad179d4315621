/*
 * Makes, parses and prints UUIDs held as 16 bytes, leaving the conversions to QUuid. New and
 * parsed values both pass through fromQUuid, so the bytes stand in the order of the text's digits,
 * and uuidString turns them back. Upper-case input is accepted but printed in lower case.
 */
#include "base/LUUID.h"

#include <QHashFunctions>
#include <QRegularExpression>
#include <QUuid>

#include <cstring>

namespace ulvo {

namespace {

LUUID fromQUuid(const QUuid &quuid)
{
    LUUID value;
    const QByteArray bytes = quuid.toRfc4122();
    // toRfc4122 gives exactly 16 bytes, most significant first: a text starting "0a1b" gives
    // uuid[0] = 0x0a and uuid[1] = 0x1b.
    std::memcpy(value.uuid.data(), bytes.constData(), value.uuid.size());
    return value;
}

} // namespace

LUUID LUUID::random()
{
    return fromQUuid(QUuid::createUuid());
}

std::optional<LUUID> LUUID::fromString(const QString &uuidString)
{
    // QUuid also takes braces and other lengths; only the plain 36-character form is a UUID here,
    // matched as the whole text ("$" would also accept a trailing line feed).
    static const QRegularExpression form(QRegularExpression::anchoredPattern(QStringLiteral(
        "[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}")));
    if (!form.match(uuidString).hasMatch())
        return std::nullopt;
    return fromQUuid(QUuid::fromString(uuidString));
}

QString LUUID::uuidString() const
{
    const QByteArray bytes(reinterpret_cast<const char *>(uuid.data()), qsizetype(uuid.size()));
    return QUuid::fromRfc4122(bytes).toString(QUuid::WithoutBraces).toLower();
}

CodingResult<LUUID> LUUID::fromJson(const OrderedJson &json, const QStringList &codingPath)
{
    if (!json.is_string())
        return JsonMember::typeMismatch(QStringLiteral("a UUID string"), codingPath);
    if (auto value = fromString(toQString(json.get_ref<const std::string &>())))
        return *value;
    // A string of the wrong form is corrupted data, while another JSON type was a mismatch above.
    return CodingError{CodingError::Kind::dataCorrupted,
                       QStringLiteral("Attempted to decode UUID from invalid UUID string."),
                       codingPath};
}

size_t qHash(const LUUID &value, size_t seed)
{
    // Hashes the same 16 bytes that equality compares, so equal values hash alike under one seed.
    return qHashBits(value.uuid.data(), value.uuid.size(), seed);
}

} // namespace ulvo
