#pragma once

#include "base/Result.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace ulvo {

struct TidyError
{
    enum class Kind {
        // libtidy produced nothing.
        Failed,
        // Text not handed to libtidy, since no real page comes near it: nested more than
        // TidyUtil::kMaximumDepth deep (libtidy recurses once per open element and indents each
        // line by its depth), leaving open inline elements that libtidy would copy into the
        // blocks after them more than TidyUtil::kMaximumCopies times, or holding a processing
        // instruction that may end in two places, which leaves its nesting unknown.
        TooDeep,
        TooManyCopies,
        Unclear,
        // libtidy's answer would be longer than TidyUtil::kMaximumOutputSize (or the size
        // given).
        TooLarge,
    };
    Kind kind = Kind::Failed;

    // Why the text was left as it is, for a note: "it is nested more than 1000 levels deep",
    // "cleaning would repeat its unclosed inline elements more than 1000000 times", "a
    // processing instruction in it can end in two places", "cleaned, it would be more than 64
    // MB"; nothing when libtidy failed.
    std::optional<QString> reasonLeftUncleaned() const;
};

// Cleans and re-indents markup with libtidy. The options are pinned so the result does not depend
// on a user's tidy configuration:
//   force-output yes, tidy-mark no, indent auto, indent-spaces 2, wrap 0, newline LF,
//   char-encoding utf8, quiet yes, show-warnings no, show-info no,
//   and by output type: output-html yes (HTML), output-xhtml yes (XHTML),
//   input-xml yes with output-xml yes (XML).
// Text nested deeper than kMaximumDepth as libtidy would parse it, or making it copy open inline
// elements more than kMaximumCopies times (MarkupNesting), is refused before libtidy sees it, and
// an answer longer than kMaximumOutputSize is dropped.
// Any thread; every call sets up its own document.
class TidyUtil
{
public:
    enum class OutputType { HTML = 0, XHTML = 1, XML = 2 };

    // Real pages nest a few dozen levels, generated ones a few hundred. At this depth libtidy
    // takes about 100 KB of stack, and a page of nothing but elements that deep cleans to a few
    // megabytes.
    static constexpr int kMaximumDepth = 1000;
    // A page that leaves a few inline elements open copies them into each of its blocks; beyond
    // this libtidy's tree takes hundreds of megabytes.
    static constexpr qint64 kMaximumCopies = 1'000'000;
    // Pages of ten megabytes clean to less than twenty.
    static constexpr qsizetype kMaximumOutputSize = qsizetype(64) << 20;

    // The cleaned text, or why there is none. What libtidy reported about the input goes to
    // `diagnostics` when given. Only tests pass another `maximumOutputSize`.
    static Result<QString, TidyError> tidyString(const QString &text, OutputType outputType,
                                                 QString *diagnostics = nullptr,
                                                 qsizetype maximumOutputSize = kMaximumOutputSize);

    // The same options as tidy(1) command-line arguments, for comparing with the tool.
    static QStringList commandLineOptions(OutputType outputType);
};

} // namespace ulvo
