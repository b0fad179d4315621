// libFuzzer entry point for the JSON formatter. Besides the sanitizers' reports it checks what
// the formatter promises: formatted text keeps every value token in order (strings, numbers,
// literals and brackets; only white space, commas and colons are the formatter's own), text
// that parses as JSON is accepted and formats to the same value, and formatting formatted text
// changes nothing.
#include "json-formatter/UlvoJSONFormatter.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// The value tokens of JSON-like text in order, as the formatter would copy them.
std::vector<std::string> valueTokens(const std::string &text)
{
    std::vector<std::string> tokens;
    std::size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == ',' || c == ':') {
            ++i;
        } else if (c == '"') {
            std::size_t end = i + 1;
            while (end < text.size() && text[end] != '"')
                end += text[end] == '\\' ? 2 : 1;
            tokens.push_back(text.substr(i, end + 1 - i));
            i = end + 1;
        } else if (c == '{' || c == '}' || c == '[' || c == ']') {
            tokens.emplace_back(1, c);
            ++i;
        } else {
            std::size_t end = i;
            while (end < text.size() &&
                   std::string_view(" \t\r\n,]}").find(text[end]) == std::string_view::npos)
                ++end;
            tokens.push_back(text.substr(i, end - i));
            i = end;
        }
    }
    return tokens;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size == 0)
        return 0;
    // The first byte picks the indentation; the rest is the text.
    ulvo::JSONFormatterOptions options;
    options.useTabs = data[0] & 0x80;
    options.spaceWidth = data[0] & 0x07;
    const std::string input(reinterpret_cast<const char *>(data + 1), size - 1);
    const ulvo::UlvoJSONFormatter formatter(options);

    const auto result = formatter.format(QByteArrayView(input.data(), qsizetype(input.size())));
    const auto parsedInput = nlohmann::json::parse(input, nullptr, false);
    // Every JSON text is accepted, unless it nests or would grow too much. The yardstick skips a
    // byte order mark and stops at a NUL, ignoring what follows; we refuse both rather than drop
    // anything.
    const bool yardstickIsLenient =
        input.rfind("\xEF\xBB\xBF", 0) == 0 || input.find('\0') != std::string::npos;
    if (!parsedInput.is_discarded() && !result.ok() && !yardstickIsLenient &&
        !result.error().reasonLeftUnformatted())
        std::abort();
    if (!result.ok()) {
        const auto &error = result.error();
        if (error.hasLocation() && (error.location < 0 || error.length < 0 ||
                                    error.location + error.length > qsizetype(input.size())))
            std::abort();
        return 0;
    }
    const std::string output = result.value().toStdString();
    if (valueTokens(output) != valueTokens(input))
        std::abort();

    // Read as UTF-16 or written as UTF-16, valid UTF-8 gives the same text.
    const QByteArrayView bytes(input.data(), qsizetype(input.size()));
    if (bytes.isValidUtf8()) {
        const QString expected = QString::fromUtf8(result.value());
        const auto fromString = formatter.format(QString::fromUtf8(bytes));
        const auto toString = formatter.formatToString(bytes);
        if (!fromString.ok() || fromString.value() != expected || !toString.ok() ||
            toString.value() != expected)
            std::abort();
    }

    if (!parsedInput.is_discarded() && !yardstickIsLenient) {
        const auto parsedOutput = nlohmann::json::parse(output, nullptr, false);
        if (parsedOutput.is_discarded() || parsedOutput != parsedInput)
            std::abort();
    }

    const auto again = formatter.format(QByteArrayView(output.data(), qsizetype(output.size())));
    if (!again.ok() || again.value().toStdString() != output)
        std::abort();
    return 0;
}
