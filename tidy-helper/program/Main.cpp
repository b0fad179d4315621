// ulvo-tidy: runs libtidy over one page for the application, inside limits of its own, so that
// whatever libtidy makes of a page (gigabytes of copied elements, minutes of attribute checks, a
// recursion past the stack) ends this process and never the application. The protocol is in
// tidy-helper/TidyHelperProtocol.h.

#include "TidyCleaner.h"
#include "tidy-helper/TidyHelperProtocol.h"

#include <tidy/tidy.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {

using ulvo::tidyhelper::OutputType;
using ulvo::tidyhelper::Status;

struct Arguments
{
    OutputType outputType = OutputType::HTML;
    rlim_t addressSpace = 0;
    rlim_t cpuSeconds = 0;
    std::size_t answerLimit = 0;
};

[[noreturn]] void exitWith(Status status)
{
    ::_exit(int(status));
}

std::optional<unsigned long long> positiveNumber(const char *text)
{
    if (!text || *text < '0' || *text > '9')
        return std::nullopt;
    errno = 0;
    char *end = nullptr;
    const unsigned long long value = std::strtoull(text, &end, 10);
    if (errno != 0 || *end != '\0' || value == 0)
        return std::nullopt;
    return value;
}

// Every argument exactly once, nothing else.
std::optional<Arguments> parse(int argc, char **argv)
{
    Arguments arguments;
    bool output = false;
    std::optional<unsigned long long> addressSpace;
    std::optional<unsigned long long> cpuSeconds;
    std::optional<unsigned long long> answerLimit;
    for (int i = 1; i < argc; i += 2) {
        if (i + 1 >= argc)
            return std::nullopt;
        const std::string_view name = argv[i];
        const char *value = argv[i + 1];
        if (name == ulvo::tidyhelper::outputArgument && !output) {
            output = true;
            const std::string_view type = value;
            if (type == outputTypeName(OutputType::HTML))
                arguments.outputType = OutputType::HTML;
            else if (type == outputTypeName(OutputType::XHTML))
                arguments.outputType = OutputType::XHTML;
            else if (type == outputTypeName(OutputType::XML))
                arguments.outputType = OutputType::XML;
            else
                return std::nullopt;
        } else if (name == ulvo::tidyhelper::addressSpaceArgument && !addressSpace) {
            addressSpace = positiveNumber(value);
            if (!addressSpace)
                return std::nullopt;
        } else if (name == ulvo::tidyhelper::cpuSecondsArgument && !cpuSeconds) {
            cpuSeconds = positiveNumber(value);
            if (!cpuSeconds)
                return std::nullopt;
        } else if (name == ulvo::tidyhelper::answerLimitArgument && !answerLimit) {
            answerLimit = positiveNumber(value);
            if (!answerLimit)
                return std::nullopt;
        } else {
            return std::nullopt;
        }
    }
    if (!output || !addressSpace || !cpuSeconds || !answerLimit)
        return std::nullopt;
    arguments.addressSpace = rlim_t(*addressSpace);
    arguments.cpuSeconds = rlim_t(*cpuSeconds);
    arguments.answerLimit = std::size_t(*answerLimit);
    return arguments;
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

bool limitItself(const Arguments &arguments)
{
    // A limit that ends this process must not leave a core file of a page behind.
    if (!lower(RLIMIT_CORE, 0, 0))
        return false;
    // Should the machine run short of memory, this process goes first, not the application.
    const int adjustment = ::open("/proc/self/oom_score_adj", O_WRONLY | O_CLOEXEC);
    if (adjustment >= 0) {
        (void)!::write(adjustment, "1000", 4);
        ::close(adjustment);
    }
    // The page may be a response body holding secrets: no other process of the user reads this
    // one's memory, as none reads the application's. (Set after the score: /proc/self of a
    // process that cannot be dumped belongs to root.)
    if (::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0) != 0)
        return false;
    // SIGXCPU at the soft limit; SIGKILL a second later should it be caught somewhere.
    return lower(RLIMIT_AS, arguments.addressSpace, arguments.addressSpace) &&
           lower(RLIMIT_CPU, arguments.cpuSeconds, arguments.cpuSeconds + 1);
}

[[noreturn]] void outOfMemory()
{
    exitWith(Status::OutOfMemory);
}

void TIDY_CALL libtidyOutOfMemory(ctmbstr)
{
    outOfMemory();
}

bool readAll(int fd, std::string &into)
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

bool writeAll(int fd, std::string_view bytes)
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

} // namespace

int main(int argc, char **argv)
{
    const std::optional<Arguments> arguments = parse(argc, argv);
    if (!arguments) {
        static constexpr char usage[] =
            "usage: ulvo-tidy --output html|xhtml|xml --address-space <bytes> --cpu-seconds <s> "
            "--answer-limit <bytes>\n";
        (void)!::write(STDERR_FILENO, usage, sizeof usage - 1);
        exitWith(Status::NotRun);
    }
    if (!limitItself(*arguments))
        exitWith(Status::NotRun);
    // A write to an application that has gone fails and ends the run below.
    std::signal(SIGPIPE, SIG_IGN);
    // libtidy calls its panic function when an allocation fails; our own code throws.
    std::set_new_handler(&outOfMemory);
    tidySetPanicCall(&libtidyOutOfMemory);

    std::string markup;
    if (!readAll(STDIN_FILENO, markup))
        exitWith(Status::Failed);
    ulvo::tidyhelper::TidyCleaner::Answer answer;
    answer.limit = arguments->answerLimit;
    answer.write = [](std::string_view piece) { return writeAll(STDOUT_FILENO, piece); };
    // Nothing past the bound is wanted: stop rather than let libtidy write on.
    answer.overflowed = [] { exitWith(Status::TooLarge); };
    const Status status =
        ulvo::tidyhelper::TidyCleaner::clean(markup, arguments->outputType, answer);
    exitWith(status);
}
