/*
 * Turns a header into JSON and back, and reduces a key to the form equality compares: "
 * Content-Type " and "content-type" both become "content-type".
 */
#include "records/Header.h"

namespace ulvo {

QString Header::normalizedKey(const QString &key)
{
    return key.trimmed().toLower();
}

OrderedJson Header::toJson() const
{
    OrderedJson json{{"key", toStdString(key)}, {"value", toStdString(value)}};
    if (secure)
        json["secure"] = true;
    return json;
}

CodingResult<Header> Header::fromJson(const OrderedJson &json, const QStringList &codingPath)
{
    if (!json.is_object())
        return JsonMember::typeMismatch(QStringLiteral("a header object"), codingPath);
    const auto key = JsonMember::string(json, "key", codingPath);
    if (!key)
        return key.error();
    const auto value = JsonMember::string(json, "value", codingPath);
    if (!value)
        return value.error();
    bool secure = false;
    // An absent flag reads as not secure, matching toJson. A flag that is present but unreadable
    // fails the whole header, so a credential is not quietly loaded as unmasked.
    if (json.contains("secure")) {
        const auto flag = JsonMember::boolean(json, "secure", codingPath);
        if (!flag)
            return flag.error();
        secure = *flag;
    }
    return Header{*key, *value, secure};
}

} // namespace ulvo
