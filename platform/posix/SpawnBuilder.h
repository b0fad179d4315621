#pragma once

#include "platform/posix/UniqueFd.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <memory>
#include <spawn.h>
#include <sys/types.h>
#include <vector>

namespace ulvo::posix {

// What posix_spawn gave: the child's id, or the errno and the step that failed.
struct [[nodiscard]] SpawnResult
{
    pid_t pid = -1;
    int error = 0;
    const char *step = "";

    bool ok() const { return pid > 0; }
    // "<step>: <reason>".
    QString message() const;
};

// A spawn whose whole set-up is made and checked: spawning it is one call of posix_spawn, which
// allocates nothing, so it may also be made from a process forked from a threaded one (see
// KeptProcess). Owns the set-up and the copies of descriptors it moved out of the way, which
// must stay open until it has been spawned.
class PreparedSpawn
{
public:
    PreparedSpawn(const PreparedSpawn &) = delete;
    PreparedSpawn &operator=(const PreparedSpawn &) = delete;
    ~PreparedSpawn();

    // posix_spawn's result: 0 with `pid` set, or the errno.
    int spawn(pid_t &pid) const noexcept;
    // The descriptors of this process that the child is given copies of.
    const std::vector<int> &sources() const { return m_sources; }

private:
    friend class SpawnBuilder;
    PreparedSpawn() = default;

    QByteArray m_program;
    QList<QByteArray> m_arguments;
    std::vector<char *> m_argv;
    // The child's own environment when it is not this process's.
    QList<QByteArray> m_variables;
    std::vector<char *> m_envp;
    char **m_environment = nullptr;
    std::vector<int> m_sources;
    std::vector<UniqueFd> m_moved;
    posix_spawn_file_actions_t m_actions;
    posix_spawnattr_t m_attributes;
    bool m_hasActions = false;
    bool m_hasAttributes = false;
};

// Starts a child process with posix_spawn from the calling thread, which needs no event loop
// (QProcess does). The child gets the descriptors it is given (standard input, output and error
// among them) and nothing else: every descriptor above the ones it is given is closed in the
// child, whether or not it was close-on-exec, so a socket a library opened without the flag does
// not leak either. Every call of the set-up is checked; the first failure is the result.
//
//     SpawnBuilder spawn("/usr/bin/tool", {"tool", "--flag"});
//     spawn.openInChild(STDIN_FILENO, "/dev/null", O_RDONLY);
//     spawn.passFd(pipe.writeEnd.get(), STDOUT_FILENO);
//     const SpawnResult started = spawn.start();
class SpawnBuilder
{
public:
    // `arguments` is the whole argv, its first entry included.
    SpawnBuilder(QByteArray program, QList<QByteArray> arguments);

    // `parentFd` becomes descriptor `childFd` of the child (without close-on-exec).
    SpawnBuilder &passFd(int parentFd, int childFd);
    // The child opens `path` as descriptor `childFd` before it runs the program.
    SpawnBuilder &openInChild(int childFd, QByteArray path, int flags);
    // The child leads a new process group (its id is the child's), so the group can be signalled
    // as a whole.
    SpawnBuilder &newProcessGroup();
    // The child starts with an empty signal mask and every signal at its default action, whatever
    // the calling thread blocks or ignores.
    SpawnBuilder &cleanSignals();
    // The child's environment is this process's with `name` set to `value` (added, or in place
    // of this process's value).
    SpawnBuilder &setEnvironmentVariable(QByteArray name, QByteArray value);

    SpawnResult start() const;
    // The set-up of start() without the spawn; `error` and `step` say what failed when it gives
    // nothing.
    std::unique_ptr<PreparedSpawn> prepare(int &error, const char *&step) const;

    // The path under which a child reaches the file its descriptor `childFd` is open on: running
    // it runs that very file, whatever its name points to meanwhile.
    static QByteArray descriptorPath(int childFd);

private:
    struct Passed
    {
        int parentFd;
        int childFd;
    };
    struct Opened
    {
        int childFd;
        QByteArray path;
        int flags;
    };

    QByteArray m_program;
    QList<QByteArray> m_arguments;
    // "NAME=value" each.
    QList<QByteArray> m_variables;
    std::vector<Passed> m_passed;
    std::vector<Opened> m_opened;
    bool m_newProcessGroup = false;
    bool m_cleanSignals = false;
};

} // namespace ulvo::posix
