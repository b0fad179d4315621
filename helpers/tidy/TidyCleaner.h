#pragma once

#include "helpers/TidyProtocol.h"

#include <cstddef>
#include <functional>
#include <string_view>

namespace ulvo::tidyhelper {

// One libtidy run over markup with the pinned options of an output type: parse, refuse a tree
// nested deeper than maximumDepth, clean and repair, and hand the answer on in pieces as libtidy
// writes it. libtidy's diagnostics are dropped (a hostile page can make millions of them).
// Plain C++: ulvo-tidy runs it under its limits, benchmarks run it in their own process.
class TidyCleaner
{
public:
    struct Answer
    {
        // The most the answer may hold; past it the rest is dropped.
        std::size_t limit = 0;
        // Takes each piece of the answer in order; false when it can take no more, after which
        // the rest is dropped and the run has failed.
        std::function<bool(std::string_view)> write;
        // Called once when the answer passes `limit` (libtidy cannot be stopped and writes on);
        // may end the process.
        std::function<void()> overflowed;
    };

    // helper::status::done, failed or tooLarge, or tooDeepStatus.
    static int clean(std::string_view markup, OutputType type, const Answer &answer);
};

} // namespace ulvo::tidyhelper
