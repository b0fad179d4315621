#pragma once

#include "base/Result.h"
#include "helpers/HelperRun.h"
#include "helpers/TidyProtocol.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace ulvo {

struct TidyError
{
    enum class Kind {
        // libtidy produced nothing.
        Failed,
        // libtidy nests the elements more than TidyUtil::kMaximumDepth levels deep.
        TooDeep,
        // The answer would be longer than TidyUtil::kMaximumOutputSize (or the size given).
        TooLarge,
        // The helper passed its address-space limit (`limit`, in bytes).
        OutOfMemory,
        // The helper passed its processor-time limit (`limit`, in seconds).
        OutOfTime,
        // The helper ended in a way it never ends by itself: a crash, a kill from outside.
        Crashed,
        // The helper could not be started; `cause` says why.
        NotStarted,
        // The run could no longer watch the helper (`cause`) and ended it.
        Lost,
        // The helper did no work for `limit` seconds and was ended.
        Stalled,
        // Stop: the helper was killed, or the run stopped waiting for its turn.
        Stopped,
    };
    Kind kind = Kind::Failed;
    qint64 limit = 0;
    QString cause = QString();

    // Why the text was left as it is, for a note: "it is nested more than 1000 levels deep",
    // "cleaned, it would be more than 64 MB", "cleaning it would take more than 270 MB of
    // memory", "cleaning it would take more than 4 seconds of processor time", "the cleaning
    // process stopped unexpectedly", "the cleaning process could not be started (there is no
    // “ulvo-tidy” in “/usr/bin”)"; nothing when libtidy failed or the run was stopped.
    std::optional<QString> reasonLeftUncleaned() const;
};

// Cleans and re-indents markup with libtidy, which runs in the ulvo-tidy helper process under
// limits on its memory and processor time (HelperRun): whatever libtidy makes of a page
// ends at worst the helper, never the application. The options are pinned so the result does
// not depend on a user's tidy configuration (tidyhelper::commonOptions and outputOptions):
//   force-output yes, tidy-mark no, indent auto, indent-spaces 2, wrap 0, newline LF,
//   char-encoding utf8, quiet yes, show-warnings no, show-info no,
//   and by output type: output-html yes (HTML), output-xhtml yes (XHTML),
//   input-xml yes with output-xml yes (XML).
// Text that libtidy nests deeper than kMaximumDepth is refused, and an answer longer than
// kMaximumOutputSize is dropped as the helper writes it.
// Any thread; it blocks the calling thread while the helper runs.
class TidyUtil
{
public:
    using OutputType = tidyhelper::OutputType;

    static constexpr int kMaximumDepth = tidyhelper::maximumDepth;
    // Pages of ten megabytes clean to less than twenty.
    static constexpr qsizetype kMaximumOutputSize = qsizetype(64) << 20;

    // The helper's limits for markup of `bytes`. libtidy's tree of a real page takes about 16
    // times the page and a second for three megabytes; the limits leave twice the memory and ten
    // times the time, and a floor for small pages. Pages that make libtidy copy elements without
    // end, or compare every attribute with every other, reach them in a few seconds.
    static HelperRun::Limits limitsFor(qsizetype bytes);

    // The cleaned text, or why there is none. `shouldStop` is polled while the helper runs; once
    // it answers true the helper is killed and the error is Stopped. Only tests pass another
    // `maximumOutputSize`.
    static Result<QString, TidyError> tidyString(const QString &text, OutputType outputType,
                                                 const std::function<bool()> &shouldStop = {},
                                                 qsizetype maximumOutputSize = kMaximumOutputSize);

    // The same options as tidy(1) command-line arguments, for comparing with the tool.
    static QStringList commandLineOptions(OutputType outputType);

    // The helper program's name (HelperRun::programPath).
    static constexpr const char *kHelperProgram = "ulvo-tidy";
};

} // namespace ulvo
