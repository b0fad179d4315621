/*
 * Turns the document record into its stored JSON object and back. toJson writes the members that
 * fromJson reads, under the same names. Reading fills a default record member by member and
 * returns at the first required member that fails, so a caller gets either a whole document or one
 * error; the creator, line ending and edit position fall back to defaults instead.
 */
#include "records/Document.h"

#include <cmath>

namespace ulvo {

// The default constructor leaves flags empty; a document made there has none of the three set
// here.
Document::Document(DocumentLang language, QString body, StringEncoding encoding)
    : language(language), body(std::move(body)),
      encoding(encoding), flags{OptionFlag::variable, OptionFlag::wrap, OptionFlag::autoPair}
{}

QString Document::bodyWithLineEnding() const
{
    return normalizeLineBreaks(body, lineEnding);
}

OrderedJson Document::toJson() const
{
    OrderedJson json = OrderedJson::object();
    json["language"] = static_cast<int>(language);
    json["body"] = toStdString(body);
    // Written as an unsigned 64-bit number so that an encoding above the signed range comes back
    // intact through unsignedMember.
    json["encoding"] = std::uint64_t(encoding.rawValue());
    json["flags"] = OptionFlag::listToJson(flags);
    json["createdBy"] = createdBy ? OrderedJson(toStdString(*createdBy)) : OrderedJson(nullptr);
    json["lineEnding"] = static_cast<int>(lineEnding);
    json["lastEditPosition"] = lastEditPosition;
    return json;
}

namespace {

// Encoding numbers are unsigned and may use all 64 bits, more than a signed read allows.
CodingResult<quint64> unsignedMember(const OrderedJson &object, const char *name,
                                     const QStringList &path)
{
    auto member = JsonMember::require(object, name, path);
    if (!member)
        return member.error();
    const OrderedJson &value = **member;
    const QStringList memberPath = path + QStringList{QString::fromLatin1(name)};
    if (value.is_number_unsigned())
        return quint64(value.get<std::uint64_t>());
    if (value.is_number_float()) {
        const double d = value.get<double>();
        // 1.8e19 lies just below 2^64 (about 1.845e19), so the cast to quint64 cannot overflow.
        // 4.0 reads as 4, while 4.5 and -1.0 fall through to the error below.
        if (d >= 0 && d < 1.8e19 && d == std::floor(d))
            return quint64(d);
    }
    // A number of unfit value is corrupted data; a string, null or object is a type mismatch.
    if (value.is_number())
        return CodingError{CodingError::Kind::dataCorrupted,
                           QStringLiteral("An encoding is a whole number from 0."), memberPath};
    return JsonMember::typeMismatch(QStringLiteral("an unsigned number"), memberPath);
}

// Drops the error of a failed read, so a damaged optional member cannot make the whole document
// fail.
template <typename T> T optionalOr(CodingResult<T> result, T fallback)
{
    return result ? *result : fallback;
}

} // namespace

CodingResult<Document> Document::fromJson(const OrderedJson &json, const QStringList &codingPath)
{
    if (!json.is_object())
        return JsonMember::typeMismatch(QStringLiteral("a document object"), codingPath);
    Document document;

    const auto language = JsonMember::integer(json, "language", codingPath);
    if (!language)
        return language.error();
    // The range is checked on the 64-bit value before it is narrowed: 4294967296 cast to int would
    // typically become 0 and pass as Text.
    const auto lang =
        *language >= 0 && *language <= 32 ? documentLangFromRawValue(int(*language)) : std::nullopt;
    if (!lang)
        return CodingError{CodingError::Kind::dataCorrupted,
                           QStringLiteral("Unknown document language %1.").arg(*language),
                           codingPath + QStringList{QStringLiteral("language")}};
    document.language = *lang;

    const auto body = JsonMember::string(json, "body", codingPath);
    if (!body)
        return body.error();
    document.body = *body;

    const auto encoding = unsignedMember(json, "encoding", codingPath);
    if (!encoding)
        return encoding.error();
    document.encoding = StringEncoding(*encoding);

    const auto flagsMember = JsonMember::require(json, "flags", codingPath);
    if (!flagsMember)
        return flagsMember.error();
    auto flags =
        OptionFlag::listFromJson(**flagsMember, codingPath + QStringList{QStringLiteral("flags")});
    if (!flags)
        return flags.error();
    document.flags = std::move(*flags);

    document.createdBy = optionalOr(JsonMember::optionalString(json, "createdBy", codingPath),
                                    std::optional<QString>());
    const qint64 lineEnding =
        optionalOr(JsonMember::integer(json, "lineEnding", codingPath), qint64(0));
    // Checked before narrowing for the same reason: 4294967298 would turn into 2, CRLF. An unknown
    // number gives LF here, not an error.
    document.lineEnding =
        lineEnding >= 0 && lineEnding <= 2
            ? documentLineEndingFromRawValue(int(lineEnding)).value_or(DocumentLineEnding::LF)
            : DocumentLineEnding::LF;
    document.lastEditPosition =
        optionalOr(JsonMember::integer(json, "lastEditPosition", codingPath), qint64(0));
    return document;
}

} // namespace ulvo
