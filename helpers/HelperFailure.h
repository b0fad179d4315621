#pragma once

#include <QString>

namespace ulvo {

// How the failures of one kind of helper work are told to the user: what the work is, as it
// takes memory and processor time, and what its process is called.
struct HelperWording
{
    // "cleaning it would take more than %1 MB of memory"
    QString memory;
    // "cleaning it would take more than %1 seconds of processor time"
    QString time;
    // "the cleaning process"
    QString process;
};

// Why a helper run gave no answer, as far as the mechanism can tell; what a helper answers with a
// status of its own is its caller's to read.
struct HelperFailure
{
    enum class Kind {
        // Stop: the helper was killed, or the run gave up waiting for its turn.
        Stopped,
        // The helper passed its address-space limit (`limit`, in bytes).
        OutOfMemory,
        // The helper passed its processor-time limit (`limit`, in seconds).
        OutOfTime,
        // It wrote more than its answer may hold, past the limit it was given.
        AnswerTooLong,
        // It ended in a way it never ends by itself: a crash, a kill from outside, a status no
        // helper exits with, an answer that is not in its form.
        Crashed,
        // It could not be started or could not load; `cause` says why.
        NotStarted,
        // The run could no longer watch it (`cause`); it was killed.
        Lost,
        // It used no processor time for `limit` seconds; it was killed.
        Stalled,
    };
    Kind kind = Kind::Crashed;
    qint64 limit = 0;
    QString cause = QString();

    // Why there is no answer, as a clause for a warning: "cleaning it would take more than 270 MB
    // of memory", "the cleaning process stopped unexpectedly", "the cleaning process could not be
    // started (there is no “ulvo-tidy” in “/usr/bin”)". Stopped and AnswerTooLong are for the
    // caller to word (a stop is no failure; an answer's bound is its own).
    QString reason(const HelperWording &wording) const;
};

} // namespace ulvo
