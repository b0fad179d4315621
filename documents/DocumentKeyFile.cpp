/*
 * Turns a document key into the JSON of a key file and back. Decoding checks the syntax first,
 * then that the top level is an object, then the members, and returns the first error it meets.
 * Both directions convert dates with the same reference constant.
 */
#include "documents/DocumentKeyFile.h"

#include "base/JsonText.h"

#include <cmath>

namespace ulvo {
namespace {

// The key file counts time from 1 January 2001 UTC.
constexpr qint64 kReferenceDateMsecs = 978307200000;
// Dates beyond the year 9999 either way; QDateTime and the file's reader both stay exact within.
constexpr double kLatestSeconds = 253402300800.0;

double secondsSinceReference(const QDateTime &date)
{
    // The subtraction is done in whole milliseconds before the division, so 1.5 seconds past the
    // reference gives 1.5. Earlier dates come out negative.
    return double(date.toMSecsSinceEpoch() - kReferenceDateMsecs) / 1000.0;
}

} // namespace

QByteArray encodeKeyFile(const ExportableKey &key)
{
    // The object keeps its insertion order, so the order of these assignments is the order of
    // members in the file.
    OrderedJson json = OrderedJson::object();
    json["label"] = toStdString(key.label);
    json["comment"] = toStdString(key.comment);
    if (key.createdAt)
        json["createdAt"] = secondsSinceReference(*key.createdAt);
    json["key"] = toStdString(key.key);
    return prettyJson(json);
}

CodingResult<ExportableKey> decodeKeyFile(const QByteArray &bytes)
{
    const auto parsed = parseJsonText(bytes);
    if (!parsed)
        return CodingError{CodingError::Kind::dataCorrupted,
                           parsed.error() == JsonParseError::nestedTooDeeply
                               ? QStringLiteral("The key file is %1.").arg(nestedTooDeeplyReason())
                               : QStringLiteral("The key file is not valid JSON."),
                           {}};
    const OrderedJson &json = parsed.value();
    if (!json.is_object())
        return JsonMember::typeMismatch(QStringLiteral("an object"), {});

    ExportableKey key;
    // Each pair holds a pointer into `key`, so the loop fills the struct directly. On an error the
    // partly filled key is dropped.
    for (auto [name, field] : {std::pair{"label", &key.label}, std::pair{"comment", &key.comment},
                               std::pair{"key", &key.key}}) {
        CodingResult<QString> text = JsonMember::string(json, name, {});
        if (!text)
            return text.error();
        *field = std::move(text).value();
    }
    const auto created = json.find("createdAt");
    if (created != json.end() && !created->is_null()) {
        const QStringList path{QStringLiteral("createdAt")};
        if (!created->is_number())
            return JsonMember::typeMismatch(QStringLiteral("a number"), path);
        const double seconds = created->get<double>();
        // Checked before the conversion below, since llround() has no defined result for a value
        // that does not fit. At the limit, seconds times 1000 is about 2.5e14, well within qint64.
        if (!std::isfinite(seconds) || std::abs(seconds) > kLatestSeconds)
            return CodingError{CodingError::Kind::dataCorrupted,
                               QStringLiteral("The creation date is out of range."), path};
        // Rounds to the nearest millisecond, because a decimal fraction is seldom exact as a
        // double and truncation could lose one. A value of 1.5 becomes 978307200000 + 1500.
        key.createdAt = QDateTime::fromMSecsSinceEpoch(
            kReferenceDateMsecs + qint64(std::llround(seconds * 1000.0)), Qt::UTC);
    }
    return key;
}

} // namespace ulvo
