#pragma once

#include "base/Result.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <functional>
#include <optional>

namespace ulvo {

struct JSONFormatterOptions
{
    // One tab per level instead of spaces.
    bool useTabs = false;
    // Spaces per level when not using tabs (0 or more).
    int spaceWidth = 4;
    // Output no text may have, in units (500 MB as UTF-16): growth just under
    // UlvoJSONFormatter::kMaximumGrowth would otherwise turn a body of tens of megabytes into
    // gigabytes. Compact JSON of 50 MB formats to about 110 million units with four spaces a
    // level, and 160 million with eight. Only tests set another.
    qsizetype maximumOutputLength = 250'000'000;
};

struct JSONFormatterError
{
    enum class Kind {
        InvalidJSON,
        // The output could not be allocated.
        OutOfMemory,
        // Text left as it is, since no real document comes near it: arrays and objects nested
        // more than UlvoJSONFormatter::kMaximumDepth deep (refused where the depth is passed,
        // before the rest is checked), valid text whose output would be more than
        // kMaximumGrowth times its length (each line is indented by its depth, so deep text
        // grows with the square of its depth), or text whose output would be longer than
        // JSONFormatterOptions::maximumOutputLength whatever its growth (refused where the
        // output passes it).
        TooDeep,
        TooLarge,
        TooLong,
    };
    static constexpr qsizetype kNotFound = -1;

    Kind kind = Kind::InvalidJSON;
    // UTF-8 byte offsets into the text: the offending key or token, or kNotFound (length 0)
    // when the text as a whole was refused (a stray character, a bad escape, an unterminated
    // string, an unclosed or mismatched bracket, a primitive where a key belongs).
    qsizetype location = kNotFound;
    qsizetype length = 0;

    bool hasLocation() const { return location != kNotFound; }
    // The 1-based line of `location` in `utf8`; 0 without a location.
    int line(QByteArrayView utf8) const;
    // Why valid JSON was left unformatted, for a note beside it: "it is nested more than 512
    // levels deep", "formatted, it would be more than 64 times its size", "formatted, it would
    // be longer than 250 million characters"; nothing for the other kinds.
    std::optional<QString> reasonLeftUnformatted() const;
};

// Re-indents JSON text: one value per line, members as `"key": value`, closing brackets lined up
// with the line that opened them, empty containers as {} and []. Strings, numbers and literals
// are copied exactly as written; only the white space between tokens changes, and nothing is
// ever dropped or added: text that would lose or gain a value (a second top-level value, a
// missing comma, a stray comma or colon, a literal such as "tru") is refused, as is a string
// holding a raw control character (U+0000 to U+001F, which JSON allows only escaped). A
// trailing comma before a closing bracket and a key without a value are accepted, since nothing
// is lost.
// Numbers are checked for their shape only (01 and 1e5 stay as written). Empty or blank text
// gives empty text. Text nested deeper than kMaximumDepth, or whose output would pass
// kMaximumGrowth times its length (and kGrowthAllowance units) or the options' maximum output
// length, is refused before anything is allocated for the output: TooDeep, TooLarge and TooLong
// say so.
//
// Used by the payload renderers, the Document node and the editor's format command. Stateless
// apart from its options; any thread.
class UlvoJSONFormatter
{
public:
    UlvoJSONFormatter() = default;
    explicit UlvoJSONFormatter(const JSONFormatterOptions &options) : options(options) {}

    // The parser's bound (kMaximumJsonDepth in base/JsonText.h).
    static constexpr int kMaximumDepth = 512;
    // Compact real documents grow by a few times at most, even with ten spaces per level.
    static constexpr qsizetype kMaximumGrowth = 64;
    // Output any text may have whatever its growth: small documents always format.
    static constexpr qsizetype kGrowthAllowance = qsizetype(1) << 20;

    JSONFormatterOptions options;

    // Reads and writes UTF-16, so a big text is never held as bytes beside itself.
    Result<QString, JSONFormatterError> format(const QString &text) const;
    // The same over UTF-8 bytes, without converting them.
    Result<QByteArray, JSONFormatterError> format(QByteArrayView utf8) const;
    // UTF-8 bytes written as UTF-16, without a second copy of either; text whose strings are not
    // valid UTF-8 is refused (without a location).
    Result<QString, JSONFormatterError> formatToString(QByteArrayView utf8) const;
};

// Hands the first lines of a long formatting over before the rest is written, so a view can show
// them at once instead of after the whole text. While an observer lives, the first valid text
// formatted into UTF-16 on its thread (format(const QString &) or formatToString) spends it; when
// that output is longer than `units`, `handler` is called once, on that thread, as soon as the
// whole lines written reach `units` units: `head` is those lines (the last one ending with its
// LF) and `total` the length of the whole output. The text has been validated by then, so the
// returned text starts with `head`, and goes on past it.
//
//     JSONFormatterHeadObserver observer(16 * 1024, [&](QString head, qsizetype total) { ... });
//     auto pretty = payload->render(...);   // formats somewhere inside
//
// Observers do not nest: a new one stands in for the one before until it is gone.
class JSONFormatterHeadObserver
{
public:
    using Handler = std::function<void(QString head, qsizetype total)>;

    JSONFormatterHeadObserver(qsizetype units, Handler handler);
    ~JSONFormatterHeadObserver();
    JSONFormatterHeadObserver(const JSONFormatterHeadObserver &) = delete;
    JSONFormatterHeadObserver &operator=(const JSONFormatterHeadObserver &) = delete;

    // The observer of this thread that is not spent yet, if any; taking it spends it.
    static JSONFormatterHeadObserver *take();

    const qsizetype units;
    const Handler handler;

private:
    JSONFormatterHeadObserver *m_before;
    bool m_spent = false;
};

} // namespace ulvo
