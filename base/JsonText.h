#pragma once

#include "base/CodingResult.h"
#include "base/Result.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>

#include <nlohmann/json.hpp>

#include <functional>
#include <optional>
#include <string_view>

namespace ulvo {

using OrderedJson = nlohmann::ordered_json;

// The text of a number as the application shows and stores it: a whole number without fraction
// or exponent (42, -7, 0), anything else in the shortest form that reads back as the same double
// (2.5, 0.1, 1e-05). Whole numbers beyond the 64-bit range also take the shortest form (1e+19).
QString jsonNumberText(double value);

// Pretty-printed JSON in the layout the stored documents and variable values share: one member
// or element per line, two spaces of indentation per level, `"key" : value`, and "/" written
// "\/". Whole doubles are written as integers. Empty containers are written as {} and [].
QByteArray prettyJson(const OrderedJson &value);

// Compact JSON with the same number and string rules as prettyJson.
QByteArray compactJson(const OrderedJson &value);

// An array of strings written as prettyJson writes it, from UTF-8 texts given one at a time: for
// lists too long to hold as a value first.
class PrettyJsonStringArray
{
public:
    // Room for a text of `bytes` in all.
    void reserve(qsizetype bytes) { m_text.reserve(bytes); }
    void append(std::string_view utf8);
    // The text; "[]" when nothing was appended.
    QByteArray finish() &&;

private:
    QByteArray m_text;
};

// prettyJson for values that come from outside (response bodies, script results), unless it
// would be more than kMaximumPrettyJsonGrowth times the compact text (and more than
// kPrettyJsonAllowance bytes) or more than `maximumSize` bytes: then the compact text. Every line
// is indented by its depth, so a value with many elements deep inside grows by hundreds of times
// when pretty-printed. Nothing when even the compact text would pass `maximumSize`: the value is
// measured first, and that measuring stops at the maximum, so a refused value costs no memory.
inline constexpr qsizetype kMaximumPrettyJsonGrowth = 64;
inline constexpr qsizetype kPrettyJsonAllowance = qsizetype(1) << 20;
std::optional<QByteArray> boundedPrettyJson(const OrderedJson &value, qsizetype maximumSize);

// Deeper than any real document nests. The parser refuses more, so the recursive walks of a
// parsed value (nlohmann's copies, comparisons and dumps, the writers above, conversions into
// other trees) stay far from the end of any thread's stack, and a pretty-printed line's
// indentation stays bounded.
inline constexpr int kMaximumJsonDepth = 512;

enum class JsonParseError {
    invalid,
    // More than kMaximumJsonDepth arrays and objects inside one another.
    nestedTooDeeply,
    // `shouldStop` answered true (boundedPrettyJsonText).
    stopped,
};

// Parses JSON text without throwing, saying why it could not.
Result<OrderedJson, JsonParseError> parseJsonText(QByteArrayView text);
// boundedPrettyJson(parseJsonText(text)) for JSON text in UTF-8, laid out as it is read, without
// the value between: a text of hundreds of megabytes is not turned into a tree of hundreds more,
// and its strings are copied in runs. Nothing (an empty optional) when the text would pass
// `maximumSize`, found before the text is read to its end, so text past the size is taken for
// that even where its end is not JSON; the parser's errors otherwise (numbers, escapes and
// nesting are read as it reads them), and `stopped` once `shouldStop`, asked every few thousand
// values, has answered true. A member whose name comes twice in one object is written twice
// (parsed, the later one replaces the earlier).
Result<std::optional<QByteArray>, JsonParseError>
boundedPrettyJsonText(QByteArrayView text, qsizetype maximumSize,
                      const std::function<bool()> &shouldStop = {});

// Parses JSON text without throwing; nothing when it is not valid JSON or nests too deeply.
std::optional<OrderedJson> parseJson(QByteArrayView text);
// "nested too deeply (more than 512 levels)": what a reader's message says of such text.
QString nestedTooDeeplyReason();

// Members of a stored record, read with the record's coding path so an error names its member.
// A missing member is keyNotFound, another JSON type is typeMismatch.
namespace JsonMember {
CodingResult<const OrderedJson *> require(const OrderedJson &object, const char *name,
                                          const QStringList &path);
CodingResult<QString> string(const OrderedJson &object, const char *name, const QStringList &path);
CodingResult<bool> boolean(const OrderedJson &object, const char *name, const QStringList &path);
CodingResult<qint64> integer(const OrderedJson &object, const char *name, const QStringList &path);
// A whole number within the signed 64-bit range (40 or 40.0); `path` names the value.
CodingResult<qint64> integerValue(const OrderedJson &value, const QStringList &path);
// Nothing when the member is missing or null.
CodingResult<std::optional<QString>> optionalString(const OrderedJson &object, const char *name,
                                                    const QStringList &path);
CodingError typeMismatch(const QString &expected, const QStringList &path);
} // namespace JsonMember

inline QString toQString(const std::string &text)
{
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}
inline std::string toStdString(const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    return std::string(utf8.constData(), size_t(utf8.size()));
}

} // namespace ulvo
