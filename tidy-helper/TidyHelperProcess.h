#pragma once

#include "tidy-helper/TidyHelperProtocol.h"

#include <QByteArray>
#include <QString>

#include <functional>

namespace ulvo {

// One run of the ulvo-tidy helper over one page: starts the executable with posix_spawn (one end
// of a socket pair as its standard input and output, /dev/null as its standard error, default
// signals, no other descriptor of the application), writes the markup, and reads the answer while
// it runs, keeping at most `answerLimit` bytes of it.
//
// Runs on the calling thread, which it blocks; it polls, so it needs no event loop. It checks
// `shouldStop` every few milliseconds and then kills the helper at once (SIGKILL: the helper is
// ours and holds nothing worth a clean exit). Everything the helper says is taken as untrusted:
// the answer is bounded here whatever the helper was told, and only the exit status says whether
// it is whole.
class TidyHelperProcess
{
public:
    struct Limits
    {
        // The helper's address space (RLIMIT_AS), in bytes.
        qint64 addressSpace = 0;
        // The processor time it may use (RLIMIT_CPU).
        int cpuSeconds = 0;
    };

    struct Outcome
    {
        enum class Ending {
            // `code` is the exit status (a tidyhelper::Status when it is one of them).
            Exited,
            // `code` is the signal that ended it.
            Signaled,
            // shouldStop answered true; the helper was killed.
            Stopped,
            // It wrote more than the answer's limit; it was killed.
            AnswerTooLong,
            // It could not be started; `error` says why.
            NotStarted,
        };
        Ending ending = Ending::NotStarted;
        int code = 0;
        // What it wrote, up to the limit; whole only when it exited with Status::Cleaned.
        QByteArray answer;
        QString error;
    };

    static Outcome run(const QString &executable, const QByteArray &markup,
                       tidyhelper::OutputType outputType, Limits limits, qsizetype answerLimit,
                       const std::function<bool()> &shouldStop);
};

} // namespace ulvo
