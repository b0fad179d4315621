#pragma once

#include "base/Result.h"
#include "helpers/HelperBudget.h"
#include "helpers/HelperFailure.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>

namespace ulvo {

// One run of a helper program: the one way this application runs an untrusted C parser. The
// helper is started with posix_spawn (one end of a socket pair as its standard input and output,
// a pipe as its standard error, default signals, no other descriptor of the application) once the
// shared HelperBudget has room for its address-space limit; the input is written while the answer
// is read, keeping at most `answerLimit` bytes of it. The helper puts itself under the limits it is
// given and ends with the application (HelperProtocol.h).
//
// Runs on the calling thread, which it blocks; it polls, so it needs no event loop. It checks
// `shouldStop` every few milliseconds, also while waiting for the budget, and then kills the helper
// at once (SIGKILL: the helper is ours and holds nothing worth a clean exit) and reaps it.
// Everything the helper says is taken as untrusted: the answer is bounded here whatever the
// helper was told, and only its exit status says what the answer is.
class HelperRun
{
public:
    struct Limits
    {
        // The helper's address space (RLIMIT_AS), in bytes; no more than the budget.
        qint64 addressSpace = 0;
        // The processor time it may use (RLIMIT_CPU).
        int cpuSeconds = 0;
        // How long it may go without using any processor time: the limit above never ends a
        // helper that waits for something that is not coming (stopped from outside, say), which
        // would hold its memory in the budget for as long as its processor time allows.
        int stallSeconds = 30;
    };

    struct Request
    {
        QString executable;
        // The program's own arguments; the common ones are added.
        QList<QByteArray> arguments;
        // Written to standard input in this order, which is then closed.
        QList<QByteArray> input;
        Limits limits;
        qsizetype answerLimit = 0;
        std::function<bool()> shouldStop;
        // The budget the run takes its memory from; the shared one when none.
        HelperBudget *budget = nullptr;
    };

    // A helper that ended by itself with a status the mechanism does not read itself: done,
    // failed, or one of the program's own.
    struct Answer
    {
        int status = 0;
        // Whole only when the program says so by its status.
        QByteArray bytes;
    };

    static Result<Answer, HelperFailure> run(const Request &request);

    // Where the helper program `name` is: beside the application's own executable (both land in
    // bin/ of the build, and `cmake --install` puts them side by side) unless set. Tests and
    // benchmarks name the build's, or a stand-in; set it before runs begin.
    static QString programPath(const QString &name);
    static void setProgramPath(const QString &name, const QString &path);
};

} // namespace ulvo
