/*
 * Converts a header to and from a JSON object with the strings "key" and "value", and normalizes
 * keys for comparison.
 */
#include "core/Header.h"

namespace ulvo {

QString Header::normalizedKey(const QString &key)
{
    // " Content-Type " becomes "content-type".
    return key.trimmed().toLower();
}

OrderedJson Header::toJson() const
{
    return OrderedJson{{"key", toStdString(key)}, {"value", toStdString(value)}};
}

CodingResult<Header> Header::fromJson(const OrderedJson &json, const QStringList &codingPath)
{
    // Reading stops at the first problem, so a bad key is reported before a bad value.
    if (!json.is_object())
        return JsonMember::typeMismatch(QStringLiteral("a header object"), codingPath);
    const auto key = JsonMember::string(json, "key", codingPath);
    if (!key)
        return key.error();
    const auto value = JsonMember::string(json, "value", codingPath);
    if (!value)
        return value.error();
    return Header{*key, *value};
}

} // namespace ulvo
