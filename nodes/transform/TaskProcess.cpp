#include "nodes/transform/TaskProcess.h"

#include "platform/posix/KeptProcess.h"
#include "platform/posix/SpawnBuilder.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace ulvo {

namespace {

// How often a running script is checked for its end and for Stop.
constexpr int pollMilliseconds = 50;
// The descriptor the child runs the script through.
constexpr int scriptFd = 3;

} // namespace

std::optional<TaskProcess::Outcome> TaskProcess::run(const posix::UniqueFd &executable,
                                                     const QString &path,
                                                     const QStringList &arguments,
                                                     const std::function<bool()> &shouldStop,
                                                     QString &error, qsizetype outputLimit)
{
    posix::Pipe pipe = posix::makePipe();
    if (!pipe.ok()) {
        error = posix::errorText(pipe.error);
        return std::nullopt;
    }

    const QByteArray script = posix::SpawnBuilder::descriptorPath(scriptFd);
    QList<QByteArray> argv{QFile::encodeName(path)};
    for (const QString &argument : arguments)
        argv.append(argument.toUtf8());
    const auto prepare = [&](const QByteArray &program, const QList<QByteArray> &argv) {
        posix::SpawnBuilder spawn(program, argv);
        spawn.openInChild(STDIN_FILENO, "/dev/null", O_RDONLY)
            .passFd(pipe.writeEnd.get(), STDOUT_FILENO)
            .passFd(pipe.writeEnd.get(), STDERR_FILENO)
            .passFd(executable.get(), scriptFd)
            // In the keeper's group (no group of its own), so that ending the run reaches the
            // children it starts too, even if the script kills its keeper.
            .cleanSignals();
        int failure = 0;
        const char *step = "";
        auto prepared = spawn.prepare(failure, step);
        if (!prepared)
            error = posix::errorText(failure);
        return prepared;
    };
    const auto direct = prepare(script, argv);
    // No "#!" line and no binary format the kernel knows: a shell script, as execvp has it.
    QList<QByteArray> shellArgv = argv;
    shellArgv[0] = script;
    shellArgv.prepend(QByteArrayLiteral("/bin/sh"));
    const auto throughShell = prepare(QByteArrayLiteral("/bin/sh"), shellArgv);
    if (!direct || !throughShell)
        return std::nullopt;

    int failure = 0;
    std::optional<posix::KeptProcess> kept =
        posix::KeptProcess::start(*direct, throughShell.get(), failure);
    pipe.writeEnd.reset();
    if (!kept) {
        error = posix::errorText(failure);
        return std::nullopt;
    }
    const int flags = ::fcntl(pipe.readEnd.get(), F_GETFL);
    if (flags < 0 || ::fcntl(pipe.readEnd.get(), F_SETFL, flags | O_NONBLOCK) != 0) {
        // A blocking read would hold the run for as long as a background child keeps the pipe.
        error = posix::errorText(errno);
        return std::nullopt;
    }

    Outcome outcome;
    bool pipeOpen = true;
    char buffer[65536];
    const auto drain = [&] {
        while (pipeOpen) {
            const ssize_t count = ::read(pipe.readEnd.get(), buffer, sizeof buffer);
            if (count < 0 && errno == EINTR)
                continue;
            if (count <= 0) {
                pipeOpen = count < 0 && errno == EAGAIN;
                return;
            }
            const qsizetype room = outputLimit - outcome.output.size();
            if (count > room)
                outcome.truncated = true;
            outcome.output.append(buffer, std::min<qsizetype>(count, room));
        }
    };

    // The keeper ends the run once the script has exited, even if a background child of it still
    // holds the pipe: it ends whatever the script left running, whatever group or session that
    // is in, and exits.
    while (!kept->hasEnded()) {
        pollfd entry{pipe.readEnd.get(), POLLIN, 0};
        if (::poll(&entry, pipeOpen ? 1 : 0, pollMilliseconds) > 0)
            drain();
        if (!outcome.stopped && shouldStop && shouldStop()) {
            outcome.stopped = true;
            kept->stop();
        }
    }
    // What the script wrote before it ended.
    drain();
    const posix::KeptProcess::Outcome ended = kept->outcome();
    if (ended.spawnError != 0) {
        error = posix::errorText(ended.spawnError);
        return std::nullopt;
    }
    if (WIFSIGNALED(ended.status)) {
        outcome.signaled = true;
        outcome.status = WTERMSIG(ended.status);
    } else {
        outcome.status = WEXITSTATUS(ended.status);
    }
    return outcome;
}

} // namespace ulvo
