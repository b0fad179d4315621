#pragma once

// What the application and the ulvo-tidy helper agree on. Plain C++ without Qt: the helper is a
// small program over libtidy and links nothing else of ours.
//
//   ulvo-tidy --output html|xhtml|xml --address-space <bytes> --cpu-seconds <s>
//             --answer-limit <bytes>
//
// The markup comes on standard input, which the application closes after the last byte; the
// cleaned text goes to standard output as libtidy writes it; the exit status says what the text
// on standard output is. Both are one socket of a pair the application made, so neither end can
// take the other down with SIGPIPE.

#include <cstddef>
#include <span>

namespace ulvo::tidyhelper {

enum class OutputType { HTML = 0, XHTML = 1, XML = 2 };

inline constexpr const char *outputArgument = "--output";
inline constexpr const char *addressSpaceArgument = "--address-space";
inline constexpr const char *cpuSecondsArgument = "--cpu-seconds";
inline constexpr const char *answerLimitArgument = "--answer-limit";

// "html", "xhtml", "xml": the value of --output.
constexpr const char *outputTypeName(OutputType type)
{
    switch (type) {
    case OutputType::HTML:
        return "html";
    case OutputType::XHTML:
        return "xhtml";
    case OutputType::XML:
        return "xml";
    }
    return "";
}

// The helper's exit statuses. Anything else (another status, a signal) means it did not finish
// its work, and what it wrote counts for nothing.
enum class Status : int {
    // Standard output holds the whole cleaned text.
    Cleaned = 0,
    // libtidy produced nothing.
    Failed = 1,
    // Arguments it cannot use, or limits it could not set: it ran nothing.
    NotRun = 2,
    // libtidy nests the elements more than maximumDepth levels deep; nothing was written.
    TooDeep = 3,
    // The answer would pass --answer-limit; the helper stopped as it reached it.
    TooLarge = 4,
    // An allocation failed under the address-space limit.
    OutOfMemory = 5,
};

// Real pages nest a few dozen levels, generated ones a few hundred. libtidy's parser, cleaner and
// printer each recurse once per level, and its parser slows down with the square of the depth:
// ten thousand levels take it half a second, a hundred thousand minutes.
inline constexpr int maximumDepth = 1000;

// libtidy's options, pinned so the result does not depend on a user's tidy configuration.
struct PinnedOption
{
    const char *name;
    const char *value;
};

inline constexpr PinnedOption commonOptions[] = {
    {"force-output", "yes"}, {"tidy-mark", "no"}, {"indent", "auto"},        {"indent-spaces", "2"},
    {"wrap", "0"},           {"newline", "LF"},   {"char-encoding", "utf8"}, {"quiet", "yes"},
    {"show-warnings", "no"}, {"show-info", "no"},
};

inline constexpr PinnedOption htmlOptions[] = {{"output-html", "yes"}};
inline constexpr PinnedOption xhtmlOptions[] = {{"output-xhtml", "yes"}};
inline constexpr PinnedOption xmlOptions[] = {{"input-xml", "yes"}, {"output-xml", "yes"}};

// The options an output type adds to commonOptions.
constexpr std::span<const PinnedOption> outputOptions(OutputType type)
{
    switch (type) {
    case OutputType::HTML:
        return htmlOptions;
    case OutputType::XHTML:
        return xhtmlOptions;
    case OutputType::XML:
        return xmlOptions;
    }
    return {};
}

} // namespace ulvo::tidyhelper
