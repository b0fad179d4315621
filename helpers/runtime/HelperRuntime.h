#pragma once

#include <sys/resource.h>
#include <sys/types.h>

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace ulvo::helper {

// What every helper program does before and around its parser: read the common arguments, put
// itself under its limits, end in a status the application understands whatever way the parser
// ends it, read its input and write its answer. Plain C++ over POSIX; a helper's main is:
//
//     const CommonArguments common = HelperRuntime::start(argc, argv, usage, own, complete);
//     std::string input;
//     if (!HelperRuntime::readAll(STDIN_FILENO, input)) HelperRuntime::exitWith(status::failed);
//     ... parse, writing through an AnswerWriter ...
//     HelperRuntime::exitWith(status::done);
class HelperRuntime
{
public:
    struct CommonArguments
    {
        rlim_t addressSpace = 0;
        rlim_t cpuSeconds = 0;
        std::size_t answerLimit = 0;
        pid_t parent = 0;
    };

    // Takes the common arguments and gives every other "--name value" pair to `own`, which
    // answers whether it is one the program takes; each common argument must come exactly once,
    // and `complete` answers whether the program has all of its own. Then sets the limits: no core
    // file, first to go when the machine runs short of memory, not readable by other processes,
    // killed with its parent, the address space and the processor time given. From then on a failed
    // allocation, the end of the processor time and a crash end the process with the statuses
    // below. Exits with status::notRun, `usage` on standard error, when an argument or a limit
    // fails.
    static CommonArguments start(int argc, char **argv, std::string_view usage,
                                 const std::function<bool(std::string_view, const char *)> &own,
                                 const std::function<bool()> &complete);

    // Once the program knows why its parser would fail (markup nested past what it accepts,
    // say), every end at a limit or by a crash exits with `status` instead of its own.
    static void setStatusAtLimits(int status);

    // Ends the process at once: the parser's state is not worth unwinding.
    [[noreturn]] static void exitWith(int status);
    // What a failed allocation ends the process with (the parser's own out-of-memory hooks call
    // it too).
    [[noreturn]] static void outOfMemory();

    // The whole of descriptor `fd` up to its end; false on a read error.
    static bool readAll(int fd, std::string &into);
    static bool writeAll(int fd, std::string_view bytes);

    // A positive whole number, or 0 when `text` is none.
    static unsigned long long positiveNumber(const char *text);
};

// The answer on standard output, written in pieces. Past `limit` bytes the process ends with
// status::tooLarge at once: nothing past the bound is wanted, and the application would drop it.
class AnswerWriter
{
public:
    explicit AnswerWriter(std::size_t limit);
    AnswerWriter(const AnswerWriter &) = delete;
    AnswerWriter &operator=(const AnswerWriter &) = delete;

    // False once standard output is gone (the application stopped reading).
    bool write(std::string_view bytes);
    bool put(char byte) { return write(std::string_view(&byte, 1)); }
    // Writes what is held back; false once standard output is gone.
    bool flush();

private:
    static constexpr std::size_t pieceSize = 64 * 1024;

    std::size_t m_limit;
    std::size_t m_written = 0;
    std::string m_piece;
    bool m_broken = false;
};

} // namespace ulvo::helper
