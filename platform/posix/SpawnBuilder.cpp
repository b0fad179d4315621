#include "platform/posix/SpawnBuilder.h"

#include "platform/posix/UniqueFd.h"

#include <algorithm>
#include <csignal>
#include <fcntl.h>
#include <spawn.h>

extern char **environ;

namespace ulvo::posix {

namespace {

struct FileActions
{
    posix_spawn_file_actions_t actions;
    int error = ::posix_spawn_file_actions_init(&actions);
    ~FileActions()
    {
        if (error == 0)
            (void)::posix_spawn_file_actions_destroy(&actions);
    }
};

struct Attributes
{
    posix_spawnattr_t attributes;
    int error = ::posix_spawnattr_init(&attributes);
    ~Attributes()
    {
        if (error == 0)
            (void)::posix_spawnattr_destroy(&attributes);
    }
};

} // namespace

QString SpawnResult::message() const
{
    return QString::fromLatin1(step) + QStringLiteral(": ") + errorText(error);
}

SpawnBuilder::SpawnBuilder(QByteArray program, QList<QByteArray> arguments)
    : m_program(std::move(program)), m_arguments(std::move(arguments))
{}

SpawnBuilder &SpawnBuilder::passFd(int parentFd, int childFd)
{
    m_passed.push_back({parentFd, childFd});
    return *this;
}

SpawnBuilder &SpawnBuilder::openInChild(int childFd, QByteArray path, int flags)
{
    m_opened.push_back({childFd, std::move(path), flags});
    return *this;
}

SpawnBuilder &SpawnBuilder::newProcessGroup()
{
    m_newProcessGroup = true;
    return *this;
}

SpawnBuilder &SpawnBuilder::cleanSignals()
{
    m_cleanSignals = true;
    return *this;
}

QByteArray SpawnBuilder::descriptorPath(int childFd)
{
    return QByteArrayLiteral("/proc/self/fd/") + QByteArray::number(childFd);
}

SpawnResult SpawnBuilder::start() const
{
    const auto failed = [](int error, const char *step) { return SpawnResult{-1, error, step}; };

    int highest = STDERR_FILENO;
    for (const Passed &passed : m_passed)
        highest = std::max(highest, passed.childFd);
    for (const Opened &opened : m_opened)
        highest = std::max(highest, opened.childFd);

    // A source at a number the child's descriptors take could be overwritten before it is
    // copied, and a copy onto itself would keep close-on-exec: such sources move above them first.
    std::vector<UniqueFd> moved;
    std::vector<Passed> passed = m_passed;
    for (Passed &entry : passed) {
        if (entry.parentFd > highest)
            continue;
        const int copy = ::fcntl(entry.parentFd, F_DUPFD_CLOEXEC, highest + 1);
        if (copy < 0)
            return failed(errno, "fcntl(F_DUPFD_CLOEXEC)");
        moved.emplace_back(copy);
        entry.parentFd = copy;
    }

    FileActions files;
    if (files.error != 0)
        return failed(files.error, "posix_spawn_file_actions_init");
    for (const Passed &entry : passed) {
        if (const int error =
                ::posix_spawn_file_actions_adddup2(&files.actions, entry.parentFd, entry.childFd))
            return failed(error, "posix_spawn_file_actions_adddup2");
    }
    for (const Opened &entry : m_opened) {
        if (const int error = ::posix_spawn_file_actions_addopen(
                &files.actions, entry.childFd, entry.path.constData(), entry.flags, 0))
            return failed(error, "posix_spawn_file_actions_addopen");
    }
    // Numbers between the ones given are closed as well; standard input, output and error stay
    // as they are unless given.
    for (int fd = STDERR_FILENO + 1; fd < highest; ++fd) {
        const bool given = std::any_of(passed.begin(), passed.end(),
                                       [fd](const Passed &p) { return p.childFd == fd; }) ||
                           std::any_of(m_opened.begin(), m_opened.end(),
                                       [fd](const Opened &o) { return o.childFd == fd; });
        if (given)
            continue;
        if (const int error = ::posix_spawn_file_actions_addclose(&files.actions, fd))
            return failed(error, "posix_spawn_file_actions_addclose");
    }
    if (const int error = ::posix_spawn_file_actions_addclosefrom_np(&files.actions, highest + 1))
        return failed(error, "posix_spawn_file_actions_addclosefrom_np");

    Attributes attributes;
    if (attributes.error != 0)
        return failed(attributes.error, "posix_spawnattr_init");
    short flags = 0;
    if (m_cleanSignals) {
        sigset_t none;
        sigset_t all;
        if (::sigemptyset(&none) != 0 || ::sigfillset(&all) != 0)
            return failed(errno, "sigset");
        if (const int error = ::posix_spawnattr_setsigmask(&attributes.attributes, &none))
            return failed(error, "posix_spawnattr_setsigmask");
        if (const int error = ::posix_spawnattr_setsigdefault(&attributes.attributes, &all))
            return failed(error, "posix_spawnattr_setsigdefault");
        flags |= POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
    }
    if (m_newProcessGroup) {
        if (const int error = ::posix_spawnattr_setpgroup(&attributes.attributes, 0))
            return failed(error, "posix_spawnattr_setpgroup");
        flags |= POSIX_SPAWN_SETPGROUP;
    }
    if (const int error = ::posix_spawnattr_setflags(&attributes.attributes, flags))
        return failed(error, "posix_spawnattr_setflags");

    std::vector<char *> argv;
    argv.reserve(size_t(m_arguments.size()) + 1);
    for (const QByteArray &argument : m_arguments)
        argv.push_back(const_cast<char *>(argument.constData()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (const int error = ::posix_spawn(&pid, m_program.constData(), &files.actions,
                                        &attributes.attributes, argv.data(), environ))
        return failed(error, "posix_spawn");
    return {pid, 0, ""};
}

} // namespace ulvo::posix
