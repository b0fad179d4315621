/*
 * Starts real child processes through the builder and judges them by what they print, by their
 * exit status or by the error of a failed start. Most tests go through one helper that puts a pipe
 * on the child's standard output, starts it, reads to the end and then reaps it. State the child
 * could inherit, such as open descriptors, signal settings and environment variables, is set up in
 * this process before the spawn, so each test shows what is passed on, changed or held back.
 */
#include "platform/posix/SpawnBuilder.h"
#include "platform/posix/UniqueFd.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace ulvo::posix;

namespace {

QByteArray readAll(int fd)
{
    QByteArray all;
    char buffer[4096];
    // Only a return of 0, when the last writer has closed, is the normal end; an interrupted read
    // is retried, and another error returns what was read so far.
    for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) != 0;) {
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            break;
        all.append(buffer, n);
    }
    return all;
}

int exitStatus(pid_t pid)
{
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // An exit status is between 0 and 255, so -1 for a child ended by a signal cannot be mistaken
    // for one.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

SpawnBuilder shell(const QByteArray &script)
{
    return SpawnBuilder("/bin/sh", {"sh", "-c", script});
}

// Runs `spawn` with its standard output on a pipe; what it printed.
QByteArray output(SpawnBuilder &spawn)
{
    Pipe out = makePipe();
    EXPECT_TRUE(out.ok());
    spawn.openInChild(STDIN_FILENO, "/dev/null", O_RDONLY).passFd(out.writeEnd.get(), 1);
    const SpawnResult started = spawn.start();
    EXPECT_TRUE(started.ok()) << started.message().toStdString();
    if (!started.ok())
        return {};
    // While this process holds a write end, the read below never reaches end of file. Reading
    // comes before waiting because a child that fills the pipe blocks until someone drains it.
    out.writeEnd.reset();
    const QByteArray printed = readAll(out.readEnd.get());
    EXPECT_EQ(exitStatus(started.pid), 0);
    return printed;
}

} // namespace

// A library may open a descriptor without close-on-exec; the child still gets only what it is
// handed.
TEST(SpawnBuilder, TheChildGetsOnlyTheDescriptorsItIsGiven)
{
    // Neither this pair nor the open below asks for close-on-exec, so a plain exec would hand them
    // all to the child.
    int sockets[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, sockets), 0);
    const UniqueFd first(sockets[0]);
    const UniqueFd second(sockets[1]);
    const UniqueFd file(::open("/dev/zero", O_RDONLY));
    ASSERT_TRUE(file.isValid());
    const UniqueFd high(::fcntl(file.get(), F_DUPFD, 300));
    ASSERT_TRUE(high.isValid());

    // Descriptor 3 and 4 are left out between the given ones.
    const UniqueFd low3(::fcntl(file.get(), F_DUPFD, 3));
    // The glob also lists the descriptor the shell used to read the folder; that one is closed
    // again by the time -e tests it.
    SpawnBuilder spawn = shell("cd /proc/$$/fd && for f in *; do [ -e \"$f\" ] && printf '%s ' "
                               "\"$f\"; done");
    spawn.passFd(file.get(), 5);
    EXPECT_EQ(output(spawn), "0 1 2 5 ");
}

// Sources at the numbers the child's descriptors take, swapped and onto themselves.
TEST(SpawnBuilder, DescriptorsThatCrossOrStayLandWhereAsked)
{
    Pipe a = makePipe();
    Pipe b = makePipe();
    Pipe c = makePipe();
    ASSERT_TRUE(a.ok() && b.ok() && c.ok());
    UniqueFd at200(::dup2(a.writeEnd.get(), 200));
    UniqueFd at201(::dup2(b.writeEnd.get(), 201));
    // Unlike the two dup2 copies, this one is close-on-exec, so passing it to its own number must
    // still leave it open in the child.
    UniqueFd at202(::fcntl(c.writeEnd.get(), F_DUPFD_CLOEXEC, 202));
    ASSERT_EQ(at200.get(), 200);
    ASSERT_EQ(at201.get(), 201);
    ASSERT_EQ(at202.get(), 202);
    a.writeEnd.reset();
    b.writeEnd.reset();
    c.writeEnd.reset();

    // bash: dash takes no descriptor above 9 in a redirection.
    SpawnBuilder spawn("/bin/bash",
                       {"bash", "-c", "printf a >&201; printf b >&200; printf c >&202"});
    // Copying 200 onto 201 first would destroy the source of the second pair. After a correct
    // swap, the child's 201 is the first pipe, so it receives the "a".
    spawn.passFd(200, 201).passFd(201, 200).passFd(202, 202);
    EXPECT_EQ(output(spawn), "");
    // These are the last write ends in this process; the reads below would hang if one stayed
    // open.
    at200.reset();
    at201.reset();
    at202.reset();
    EXPECT_EQ(readAll(a.readEnd.get()), "a");
    EXPECT_EQ(readAll(b.readEnd.get()), "b");
    EXPECT_EQ(readAll(c.readEnd.get()), "c");
}

TEST(SpawnBuilder, CleanSignalsAndAProcessGroupOfItsOwn)
{
    // Ignored signals and the blocked mask both survive an exec, so a child has them unless they
    // are reset.
    struct sigaction ignore
    {
    };
    ignore.sa_handler = SIG_IGN;
    struct sigaction previous
    {
    };
    ASSERT_EQ(::sigaction(SIGUSR2, &ignore, &previous), 0);
    sigset_t blocked;
    sigemptyset(&blocked);
    sigaddset(&blocked, SIGUSR1);
    sigset_t oldMask;
    ASSERT_EQ(::pthread_sigmask(SIG_BLOCK, &blocked, &oldMask), 0);

    // cat reports on itself: its signal state as it started, and whether it leads its group.
    const auto startState = [](bool clean) {
        SpawnBuilder spawn("/bin/cat", {"cat", "/proc/self/status", "/proc/self/stat"});
        if (clean)
            spawn.cleanSignals().newProcessGroup();
        const QByteArray report = output(spawn);
        QStringList state;
        QByteArray pid;
        // Both masks are hexadecimal with bit n-1 for signal n: SIGUSR1, number 10 on common Linux
        // platforms, shows as 200, and SIGUSR2, number 12, as 800.
        for (const QByteArray &line : report.split('\n')) {
            // Signals 1 to 31: the C library keeps some of its own above them.
            if (line.startsWith("SigBlk:") || line.startsWith("SigIgn:"))
                state << QString::fromLatin1(line.left(7)) +
                             QString::number(
                                 line.mid(7).trimmed().toULongLong(nullptr, 16) & 0x7fffffff, 16);
            if (line.startsWith("Pid:"))
                pid = line.mid(4).trimmed();
        }
        // The command name in stat is in parentheses and may hold spaces, so fields are counted
        // after the last one: state, parent, then process group at index 2.
        const QByteArray stat = report.mid(report.lastIndexOf(')') + 2);
        if (stat.split(' ').value(2) == pid)
            state << QStringLiteral("leader");
        return state.join(u',').toStdString();
    };
    const std::string before = startState(false);
    const std::string after = startState(true);

    ::pthread_sigmask(SIG_SETMASK, &oldMask, nullptr);
    ::sigaction(SIGUSR2, &previous, nullptr);
    // SIGUSR1 blocked, SIGUSR2 ignored, in this thread's group.
    EXPECT_EQ(before, "SigBlk:200,SigIgn:800");
    EXPECT_EQ(after, "SigBlk:0,SigIgn:0,leader");
}

TEST(SpawnBuilder, FailuresNameTheirStep)
{
    const SpawnResult missing = SpawnBuilder("/nonexistent/tool", {"tool"}).start();
    EXPECT_FALSE(missing.ok());
    EXPECT_EQ(missing.error, ENOENT);
    EXPECT_STREQ(missing.step, "posix_spawn");

    SpawnBuilder badFd = shell("true");
    // No descriptor has the number -1, so the failure comes from fcntl, before the program is run.
    badFd.passFd(-1, 3);
    const SpawnResult refused = badFd.start();
    EXPECT_FALSE(refused.ok());
    EXPECT_EQ(refused.error, EBADF);
    EXPECT_EQ(refused.message().left(5), "fcntl");
}

// The child's environment is this process's, with the variables it is given set in it.
TEST(SpawnBuilder, EnvironmentVariablesAreSetInTheChildsOwn)
{
    ASSERT_EQ(::setenv("ULVO_SPAWN_KEPT", "kept", 1), 0);
    ASSERT_EQ(::setenv("ULVO_SPAWN_REPLACED", "before", 1), 0);
    SpawnBuilder spawn = shell("echo \"$ULVO_SPAWN_KEPT $ULVO_SPAWN_REPLACED $ULVO_SPAWN_ADDED\"");
    spawn.setEnvironmentVariable("ULVO_SPAWN_REPLACED", "first")
        .setEnvironmentVariable("ULVO_SPAWN_REPLACED", "after")
        .setEnvironmentVariable("ULVO_SPAWN_ADDED", "added");
    EXPECT_EQ(output(spawn), "kept after added\n");
    ::unsetenv("ULVO_SPAWN_KEPT");
    ::unsetenv("ULVO_SPAWN_REPLACED");
}
