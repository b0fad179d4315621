#pragma once

// What the application and the ulvo-tidy helper agree on, besides what every helper does
// (HelperProtocol.h):
//
//   ulvo-tidy --output html|xhtml|xml <common arguments>
//
// The markup comes on standard input; the cleaned text goes to standard output as libtidy writes
// it; status::done means it is whole.

#include <span>

namespace ulvo::tidyhelper {

enum class OutputType { HTML = 0, XHTML = 1, XML = 2 };

inline constexpr const char *outputArgument = "--output";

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

// ulvo-tidy's own exit status: the markup nests more than maximumDepth levels deep, in libtidy's
// tree or, when libtidy failed at a limit or crashed on it, as a plain count of its tags reads it.
// Nothing was written.
inline constexpr int tooDeepStatus = 3;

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
