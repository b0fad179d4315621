// ulvo-tidy: runs libtidy over one page for the application, inside limits of its own, so that
// whatever libtidy makes of a page (gigabytes of copied elements, minutes of attribute checks, a
// recursion past the stack) ends this process and never the application. The protocol is in
// helpers/TidyProtocol.h.

#include "HelperRuntime.h"
#include "MarkupNesting.h"
#include "TidyCleaner.h"
#include "helpers/HelperProtocol.h"
#include "helpers/TidyProtocol.h"

#include <tidy/tidy.h>

#include <optional>
#include <string>
#include <string_view>
#include <unistd.h>

namespace {

using ulvo::helper::HelperRuntime;
using ulvo::tidyhelper::OutputType;

void TIDY_CALL libtidyOutOfMemory(ctmbstr)
{
    HelperRuntime::outOfMemory();
}

std::optional<OutputType> outputType(std::string_view name)
{
    for (const OutputType type : {OutputType::HTML, OutputType::XHTML, OutputType::XML}) {
        if (name == outputTypeName(type))
            return type;
    }
    return std::nullopt;
}

} // namespace

int main(int argc, char **argv)
{
    namespace status = ulvo::helper::status;
    using ulvo::tidyhelper::MarkupNesting;

    constexpr std::string_view usage =
        "usage: ulvo-tidy --output html|xhtml|xml --address-space <bytes> --cpu-seconds <s> "
        "--answer-limit <bytes> --parent <pid>\n";
    std::optional<OutputType> type;
    bool named = false;
    const auto common = HelperRuntime::start(
        argc, argv, usage,
        [&](std::string_view name, const char *value) {
            if (name != ulvo::tidyhelper::outputArgument || named)
                return false;
            named = true;
            type = outputType(value);
            return type.has_value();
        },
        [&type] { return type.has_value(); });
    // libtidy calls its panic function when an allocation fails.
    tidySetPanicCall(&libtidyOutOfMemory);

    std::string markup;
    if (!HelperRuntime::readAll(STDIN_FILENO, markup))
        HelperRuntime::exitWith(status::failed);
    // libtidy's recursion and its parser's square of the depth are what deep markup runs into:
    // where a plain count of the tags already calls the page too deep, a limit or crash it meets
    // is said to be that. The count never calls deeper than libtidy nests, and is a small part of
    // what libtidy takes; libtidy's own tree decides when it gets through.
    const auto syntax =
        *type == OutputType::XML ? MarkupNesting::Syntax::Xml : MarkupNesting::Syntax::Html;
    if (MarkupNesting::depth(markup, syntax, ulvo::tidyhelper::maximumDepth) >
        ulvo::tidyhelper::maximumDepth)
        HelperRuntime::setStatusAtLimits(ulvo::tidyhelper::tooDeepStatus);

    ulvo::tidyhelper::TidyCleaner::Answer answer;
    answer.limit = common.answerLimit;
    answer.write = [](std::string_view piece) {
        return HelperRuntime::writeAll(STDOUT_FILENO, piece);
    };
    // Nothing past the bound is wanted: stop rather than let libtidy write on.
    answer.overflowed = [] { HelperRuntime::exitWith(status::tooLarge); };
    HelperRuntime::exitWith(ulvo::tidyhelper::TidyCleaner::clean(markup, *type, answer));
}
