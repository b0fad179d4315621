#include "HelperRuntime.h"

#include "helpers/HelperProtocol.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <new>
#include <sys/prctl.h>
#include <unistd.h>

namespace ulvo::helper {

namespace {

// The status every end at a limit takes instead of its own, 0 for none. Read in signal handlers.
std::atomic<int> statusAtLimits{0};
static_assert(std::atomic<int>::is_always_lock_free);

int statusFor(int own)
{
    const int instead = statusAtLimits.load(std::memory_order_relaxed);
    return instead != 0 ? instead : own;
}

void endOfProcessorTime(int)
{
    ::_exit(statusFor(status::outOfTime));
}

// A crash, most often the parser's recursion running past the end of the stack: runs on a stack
// of its own. Where the program knows why, it says so; otherwise the signal ends the process as it
// would have, once the handler has returned and the fault comes again.
void crashed(int signal)
{
    const int instead = statusAtLimits.load(std::memory_order_relaxed);
    if (instead != 0)
        ::_exit(instead);
    ::signal(signal, SIG_DFL);
}

alignas(16) char crashStack[64 * 1024];

bool handle(int signal, void (*handler)(int), int flags)
{
    struct sigaction action
    {
    };
    action.sa_handler = handler;
    action.sa_flags = flags;
    sigemptyset(&action.sa_mask);
    return ::sigaction(signal, &action, nullptr) == 0;
}

bool installEnds()
{
    std::set_new_handler([] { HelperRuntime::outOfMemory(); });
    stack_t stack{};
    stack.ss_sp = crashStack;
    stack.ss_size = sizeof crashStack;
    if (::sigaltstack(&stack, nullptr) != 0)
        return false;
    // A write to an application that has gone fails and ends the run; it must not kill it first.
    return handle(SIGXCPU, &endOfProcessorTime, 0) && handle(SIGSEGV, &crashed, SA_ONSTACK) &&
           handle(SIGBUS, &crashed, SA_ONSTACK) && handle(SIGPIPE, SIG_IGN, 0);
}

// Lowers a limit to `soft`, with the hard limit at `hard`; never above the hard limit this
// process was given.
bool lower(int resource, rlim_t soft, rlim_t hard)
{
    rlimit current{};
    if (::getrlimit(resource, &current) != 0)
        return false;
    if (current.rlim_max != RLIM_INFINITY)
        hard = std::min(hard, current.rlim_max);
    const rlimit wanted{std::min(soft, hard), hard};
    return ::setrlimit(resource, &wanted) == 0;
}

bool limitItself(const HelperRuntime::CommonArguments &arguments)
{
    // The application may die at any time, also by a kill that leaves it no chance to end its
    // helpers: this one must not run on for up to an hour of processor time. Asked first, then
    // checked: a parent that died before the ask has left this process to another.
    if (::prctl(PR_SET_PDEATHSIG, SIGKILL, 0, 0, 0) != 0 || ::getppid() != arguments.parent)
        return false;
    // A limit that ends this process must not leave a core file of the input behind.
    if (!lower(RLIMIT_CORE, 0, 0))
        return false;
    // Should the machine run short of memory, this process goes first, not the application.
    const int adjustment = ::open("/proc/self/oom_score_adj", O_WRONLY | O_CLOEXEC);
    if (adjustment >= 0) {
        (void)!::write(adjustment, "1000", 4);
        ::close(adjustment);
    }
    // The input may be a response body holding secrets: no other process of the user reads this
    // one's memory, as none reads the application's. (Set after the score: /proc/self of a
    // process that cannot be dumped belongs to root.)
    if (::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0) != 0)
        return false;
    // SIGXCPU at the soft limit; SIGKILL a second later should its handler not run.
    return lower(RLIMIT_AS, arguments.addressSpace, arguments.addressSpace) &&
           lower(RLIMIT_CPU, arguments.cpuSeconds, arguments.cpuSeconds + 1);
}

[[noreturn]] void refuse(std::string_view usage)
{
    HelperRuntime::writeAll(STDERR_FILENO, usage);
    HelperRuntime::exitWith(status::notRun);
}

} // namespace

HelperRuntime::CommonArguments
HelperRuntime::start(int argc, char **argv, std::string_view usage,
                     const std::function<bool(std::string_view, const char *)> &own,
                     const std::function<bool()> &complete)
{
    CommonArguments arguments;
    unsigned long long addressSpace = 0;
    unsigned long long cpuSeconds = 0;
    unsigned long long answerLimit = 0;
    unsigned long long parent = 0;
    const struct
    {
        const char *name;
        unsigned long long &value;
    } common[] = {
        {addressSpaceArgument, addressSpace},
        {cpuSecondsArgument, cpuSeconds},
        {answerLimitArgument, answerLimit},
        {parentArgument, parent},
    };
    for (int i = 1; i < argc; i += 2) {
        if (i + 1 >= argc)
            refuse(usage);
        const std::string_view name = argv[i];
        const char *value = argv[i + 1];
        const auto found = std::find_if(std::begin(common), std::end(common),
                                        [&](const auto &entry) { return name == entry.name; });
        if (found == std::end(common)) {
            if (!own(name, value))
                refuse(usage);
            continue;
        }
        if (found->value != 0)
            refuse(usage);
        found->value = positiveNumber(value);
        if (found->value == 0)
            refuse(usage);
    }
    if (!complete() || addressSpace == 0 || cpuSeconds == 0 || answerLimit == 0 || parent == 0 ||
        parent > static_cast<unsigned long long>(std::numeric_limits<pid_t>::max()))
        refuse(usage);
    arguments.addressSpace = rlim_t(addressSpace);
    arguments.cpuSeconds = rlim_t(cpuSeconds);
    arguments.answerLimit = std::size_t(answerLimit);
    arguments.parent = pid_t(parent);
    if (!limitItself(arguments) || !installEnds())
        exitWith(status::notRun);
    return arguments;
}

void HelperRuntime::setStatusAtLimits(int status)
{
    statusAtLimits.store(status, std::memory_order_relaxed);
}

void HelperRuntime::exitWith(int status)
{
    ::_exit(status);
}

void HelperRuntime::outOfMemory()
{
    ::_exit(statusFor(status::outOfMemory));
}

bool HelperRuntime::readAll(int fd, std::string &into)
{
    char buffer[64 * 1024];
    for (;;) {
        const ssize_t count = ::read(fd, buffer, sizeof buffer);
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0)
            return false;
        if (count == 0)
            return true;
        into.append(buffer, std::size_t(count));
    }
}

bool HelperRuntime::writeAll(int fd, std::string_view bytes)
{
    while (!bytes.empty()) {
        const ssize_t count = ::write(fd, bytes.data(), bytes.size());
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            return false;
        bytes.remove_prefix(std::size_t(count));
    }
    return true;
}

unsigned long long HelperRuntime::positiveNumber(const char *text)
{
    if (!text || *text < '0' || *text > '9')
        return 0;
    errno = 0;
    char *end = nullptr;
    const unsigned long long value = std::strtoull(text, &end, 10);
    if (errno != 0 || *end != '\0')
        return 0;
    return value;
}

AnswerWriter::AnswerWriter(std::size_t limit) : m_limit(limit)
{
    m_piece.reserve(pieceSize);
}

bool AnswerWriter::write(std::string_view bytes)
{
    if (m_broken)
        return false;
    if (bytes.size() > m_limit - m_written)
        HelperRuntime::exitWith(status::tooLarge);
    m_written += bytes.size();
    while (!bytes.empty()) {
        const std::size_t taken = std::min(bytes.size(), pieceSize - m_piece.size());
        m_piece.append(bytes.substr(0, taken));
        bytes.remove_prefix(taken);
        if (m_piece.size() == pieceSize && !flush())
            return false;
    }
    return true;
}

bool AnswerWriter::flush()
{
    if (!m_broken && !m_piece.empty() && !HelperRuntime::writeAll(STDOUT_FILENO, m_piece))
        m_broken = true;
    m_piece.clear();
    return !m_broken;
}

} // namespace ulvo::helper
