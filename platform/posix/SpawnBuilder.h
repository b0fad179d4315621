#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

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

    SpawnResult start() const;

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
    std::vector<Passed> m_passed;
    std::vector<Opened> m_opened;
    bool m_newProcessGroup = false;
    bool m_cleanSignals = false;
};

} // namespace ulvo::posix
