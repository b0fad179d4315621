#pragma once

#include "platform/posix/SpawnBuilder.h"
#include "platform/posix/UniqueFd.h"

#include <chrono>
#include <optional>
#include <sys/types.h>

namespace ulvo::posix {

// A child process that nothing it starts can outlive: it runs under a keeper, a small process
// forked from this one that starts the child, is the child subreaper of everything the child
// starts (a process that leaves the child's group or session with setsid, or whose parent exits,
// is adopted by the keeper rather than by init), and, once the child has exited, once it is told
// to stop, or once this process is gone, ends all of them and reaps them before it exits itself:
// SIGTERM to its process group and to each process as it is adopted, SIGKILL to whatever is left
// after `terminateGrace`.
//
// The child runs in the keeper's process group (prepare it without newProcessGroup()), and the
// keeper ignores the signals it can ignore, so a child that signals its group does not end it. A
// child may still kill its keeper (SIGKILL, the only signal the keeper cannot refuse): this
// process then kills the keeper's group before it reaps the keeper, which ends the child and
// whatever it started that stayed in the group. What had left the group by then goes to init and
// is not ended. A keeper the child stopped is continued when it is told to stop.
//
// This process does not become a subreaper itself: it would adopt every orphan of the whole
// application (the highlighter's, the web engine's, those of programs the desktop opens), and
// reaping them would race the code that waits for its own children. The keeper reaps only what
// descends from the child; this process reaps only the keeper, by its id.
//
//     std::optional<KeptProcess> kept = KeptProcess::start(*prepared, nullptr, error);
//     while (!kept->hasEnded()) { ... kept->stop(); ... }
//     const KeptProcess::Outcome outcome = kept->outcome();
//
// The keeper is forked, not run from a program file: between the fork and its exit it calls
// only async-signal-safe functions, so whatever another thread of this process held at the
// fork does not matter. It keeps none of this process's descriptors but the ones the child is
// given. Any thread; one KeptProcess is used by one thread at a time.
class KeptProcess
{
public:
    struct Outcome
    {
        // Why the child could not be started (posix_spawn's errno); 0 when it ran.
        int spawnError = 0;
        // The child's wait status (W* macros) when it ran.
        int status = 0;
    };

    static constexpr std::chrono::milliseconds defaultTerminateGrace{2000};
    // How long SIGKILLed processes may take to go; a process stuck in the kernel is not waited for
    // longer, and is left to init.
    static constexpr std::chrono::milliseconds killWait{10000};

    // Starts the keeper, which spawns `spawn`, or `fallback` (when given) if `spawn` fails with
    // ENOEXEC. Nothing, with `error` set, when no keeper could be started. Both must live until
    // this returns.
    static std::optional<KeptProcess>
    start(const PreparedSpawn &spawn, const PreparedSpawn *fallback, int &error,
          std::chrono::milliseconds terminateGrace = defaultTerminateGrace);

    KeptProcess(KeptProcess &&other) noexcept;
    KeptProcess &operator=(KeptProcess &&) = delete;
    KeptProcess(const KeptProcess &) = delete;
    KeptProcess &operator=(const KeptProcess &) = delete;
    // Stops what still runs and waits until the keeper has ended it.
    ~KeptProcess();

    // Asks the keeper to end the child and everything it started; it may be asked again.
    void stop();
    // Whether the keeper has finished and exited; never blocks. Once it has, outcome() is final.
    bool hasEnded();
    // Blocks until hasEnded().
    void wait();
    Outcome outcome() const { return m_outcome; }
    // The keeper's process id (its own process group's too).
    pid_t keeperPid() const { return m_pid; }

private:
    KeptProcess(pid_t pid, UniqueFd control, UniqueFd report);
    // Ends what a killed keeper left of its group, then reaps the keeper.
    void reap();
    void collect(int keeperStatus);

    pid_t m_pid = -1;
    // Closing it tells the keeper to stop; it sees the same when this process ends.
    UniqueFd m_control;
    UniqueFd m_report;
    bool m_ended = false;
    Outcome m_outcome;
};

} // namespace ulvo::posix
