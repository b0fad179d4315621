/*
 * Collects what a child process should get, then turns it into the file actions, attributes, argv
 * and environment that posix_spawn takes. The setters only record; prepare does the work that can
 * fail and puts the result in a PreparedSpawn, which owns the memory its pointers refer to. start
 * prepares and spawns in one go, while a caller of prepare can spawn later, as long as it keeps
 * that object and the passed descriptors alive.
 */
#include "platform/posix/SpawnBuilder.h"

#include "platform/posix/UniqueFd.h"

#include <algorithm>
#include <csignal>
#include <fcntl.h>
#include <spawn.h>

extern char **environ;

namespace ulvo::posix {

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

SpawnBuilder &SpawnBuilder::setEnvironmentVariable(QByteArray name, QByteArray value)
{
    // The equals sign belongs to the match: setting LANG removes an earlier "LANG=..." but leaves
    // "LANGUAGE=..." alone. Setting a name twice keeps the last value.
    const QByteArray prefix = name + '=';
    m_variables.removeIf([&prefix](const QByteArray &set) { return set.startsWith(prefix); });
    m_variables.append(prefix + value);
    return *this;
}

QByteArray SpawnBuilder::descriptorPath(int childFd)
{
    return QByteArrayLiteral("/proc/self/fd/") + QByteArray::number(childFd);
}

PreparedSpawn::~PreparedSpawn()
{
    // prepare can give up between the two init calls, so each structure is destroyed only if its
    // own init succeeded.
    if (m_hasActions)
        (void)::posix_spawn_file_actions_destroy(&m_actions);
    if (m_hasAttributes)
        (void)::posix_spawnattr_destroy(&m_attributes);
}

int PreparedSpawn::spawn(pid_t &pid) const noexcept
{
    // posix_spawn returns its error code instead of setting errno, so the result is passed on as
    // it is.
    return ::posix_spawn(&pid, m_program.constData(), &m_actions, &m_attributes, m_argv.data(),
                         m_environment);
}

SpawnResult SpawnBuilder::start() const
{
    int error = 0;
    const char *step = "";
    // Lives until this function returns, so the moved descriptor copies are still open during the
    // spawn and are closed in this process afterwards.
    const std::unique_ptr<PreparedSpawn> prepared = prepare(error, step);
    if (!prepared)
        return {-1, error, step};
    pid_t pid = -1;
    if (const int failed = prepared->spawn(pid))
        return {-1, failed, "posix_spawn"};
    return {pid, 0, ""};
}

std::unique_ptr<PreparedSpawn> SpawnBuilder::prepare(int &error, const char *&step) const
{
    // Fills both outputs and gives the null pointer that prepare returns; the half-built set-up is
    // then destroyed, which also closes any copies made so far.
    const auto failed = [&](int code, const char *where) {
        error = code;
        step = where;
        return nullptr;
    };
    std::unique_ptr<PreparedSpawn> prepared(new PreparedSpawn);

    // Starting at standard error keeps 0 to 2 out of the closing below and keeps moved copies off
    // those numbers.
    int highest = STDERR_FILENO;
    for (const Passed &passed : m_passed)
        highest = std::max(highest, passed.childFd);
    for (const Opened &opened : m_opened)
        highest = std::max(highest, opened.childFd);

    // A source at a number the child's descriptors take could be overwritten before it is
    // copied, and a copy onto itself would keep close-on-exec: such sources move above them first.
    std::vector<Passed> passed = m_passed;
    for (Passed &entry : passed) {
        // Example: 1 is passed as 2 and 2 as 1, so highest is 2. Done in place, the first dup2
        // would overwrite 2 before the second reads it. Both sources are copied to free numbers
        // from 3 up instead.
        if (entry.parentFd > highest)
            continue;
        const int copy = ::fcntl(entry.parentFd, F_DUPFD_CLOEXEC, highest + 1);
        if (copy < 0)
            return failed(errno, "fcntl(F_DUPFD_CLOEXEC)");
        prepared->m_moved.emplace_back(copy);
        entry.parentFd = copy;
    }
    // Recorded after the move, so these are the numbers the dup2 actions really read.
    for (const Passed &entry : passed)
        prepared->m_sources.push_back(entry.parentFd);

    if (const int code = ::posix_spawn_file_actions_init(&prepared->m_actions))
        return failed(code, "posix_spawn_file_actions_init");
    prepared->m_hasActions = true;
    posix_spawn_file_actions_t *const actions = &prepared->m_actions;
    // The child runs the actions in the order they are added: copies, then opens, then closes.
    // Closing must come last, because the sources lie above highest and would be gone before they
    // were copied.
    for (const Passed &entry : passed) {
        if (const int code =
                ::posix_spawn_file_actions_adddup2(actions, entry.parentFd, entry.childFd))
            return failed(code, "posix_spawn_file_actions_adddup2");
    }
    for (const Opened &entry : m_opened) {
        if (const int code = ::posix_spawn_file_actions_addopen(
                actions, entry.childFd, entry.path.constData(), entry.flags, 0))
            return failed(code, "posix_spawn_file_actions_addopen");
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
        if (const int code = ::posix_spawn_file_actions_addclose(actions, fd))
            return failed(code, "posix_spawn_file_actions_addclose");
    }
    // With descriptors 1 and 5 given, highest is 5: the loop closes 3 and 4, and this closes
    // everything from 6 up, the sources included.
    if (const int code = ::posix_spawn_file_actions_addclosefrom_np(actions, highest + 1))
        return failed(code, "posix_spawn_file_actions_addclosefrom_np");

    if (const int code = ::posix_spawnattr_init(&prepared->m_attributes))
        return failed(code, "posix_spawnattr_init");
    prepared->m_hasAttributes = true;
    posix_spawnattr_t *const attributes = &prepared->m_attributes;
    short flags = 0;
    if (m_cleanSignals) {
        sigset_t none;
        sigset_t all;
        if (::sigemptyset(&none) != 0 || ::sigfillset(&all) != 0)
            return failed(errno, "sigset");
        if (const int code = ::posix_spawnattr_setsigmask(attributes, &none))
            return failed(code, "posix_spawnattr_setsigmask");
        if (const int code = ::posix_spawnattr_setsigdefault(attributes, &all))
            return failed(code, "posix_spawnattr_setsigdefault");
        // The mask and the default set take effect only when their flags are set; the same holds
        // for the process group below.
        flags |= POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
    }
    if (m_newProcessGroup) {
        // Zero stands for the child's own process id, which is not known yet.
        if (const int code = ::posix_spawnattr_setpgroup(attributes, 0))
            return failed(code, "posix_spawnattr_setpgroup");
        flags |= POSIX_SPAWN_SETPGROUP;
    }
    if (const int code = ::posix_spawnattr_setflags(attributes, flags))
        return failed(code, "posix_spawnattr_setflags");

    prepared->m_program = m_program;
    // argv points into these copies, not into the builder, so the builder may be changed or
    // destroyed before the spawn. data() detaches each array from the storage it shares with the
    // builder.
    prepared->m_arguments = m_arguments;
    prepared->m_argv.reserve(size_t(m_arguments.size()) + 1);
    for (QByteArray &argument : prepared->m_arguments)
        prepared->m_argv.push_back(argument.data());
    prepared->m_argv.push_back(nullptr);
    // Without variables of its own, the child is given this process's environ directly, with no
    // copy.
    prepared->m_environment = environ;
    if (!m_variables.isEmpty()) {
        for (char **variable = environ; variable && *variable; ++variable) {
            const QByteArray entry(*variable);
            // The name keeps its equals sign, to match the prefix of the stored variables. With
            // HOME=/b set, an inherited HOME=/a gives "HOME=", is left out, and HOME=/b is
            // appended after the loop, so the child sees one HOME.
            const QByteArray name = entry.left(entry.indexOf('=') + 1);
            if (std::none_of(m_variables.cbegin(), m_variables.cend(),
                             [&name](const QByteArray &set) { return set.startsWith(name); }))
                prepared->m_variables.append(entry);
        }
        prepared->m_variables.append(m_variables);
        for (QByteArray &variable : prepared->m_variables)
            prepared->m_envp.push_back(variable.data());
        prepared->m_envp.push_back(nullptr);
        prepared->m_environment = prepared->m_envp.data();
    }
    return prepared;
}

} // namespace ulvo::posix
