#pragma once

// What the application and every helper program agree on. Plain C++ without Qt: the helpers are
// small programs over one C parser each and link nothing else of ours.
//
//   <helper> <its own arguments> --address-space <bytes> --cpu-seconds <s>
//            --answer-limit <bytes> --parent <pid>
//
// The input comes on standard input, which the application closes after the last byte; the
// answer goes to standard output; the exit status says what the answer is. Both are one socket of
// a pair the application made, so neither end can take the other down with SIGPIPE. Standard error
// reaches the application only so far as to say why a helper could not start.

namespace ulvo::helper {

inline constexpr const char *addressSpaceArgument = "--address-space";
inline constexpr const char *cpuSecondsArgument = "--cpu-seconds";
inline constexpr const char *answerLimitArgument = "--answer-limit";
// The application's process id: a helper whose parent is another process by the time it has
// asked to end with its parent (its parent died while it started) ends at once.
inline constexpr const char *parentArgument = "--parent";

// The exit statuses every helper shares. A program's own statuses take the numbers in between;
// anything else (another status, a signal) means the helper did not finish its work, and what it
// wrote counts for nothing.
namespace status {
// Standard output holds the whole answer.
inline constexpr int done = 0;
// The work produced nothing.
inline constexpr int failed = 1;
// Arguments it cannot use, or limits it could not set: it ran nothing.
inline constexpr int notRun = 2;
// The answer would pass --answer-limit; the helper stopped as it reached it.
inline constexpr int tooLarge = 4;
// An allocation failed under the address-space limit.
inline constexpr int outOfMemory = 5;
// It used the processor time it was given.
inline constexpr int outOfTime = 6;
// What the dynamic loader exits with when the program cannot be loaded.
inline constexpr int notLoaded = 127;
} // namespace status

} // namespace ulvo::helper
