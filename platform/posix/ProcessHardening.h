#pragma once

#include <QString>

namespace ulvo::posix {

// Keeps secrets held in this process's memory out of core files and away from other processes of
// the same user: the process becomes non-dumpable (no core file; /proc/<pid>/mem and ptrace are
// refused to anyone without CAP_SYS_PTRACE) and its core size limit is 0. Children start
// dumpable again when they run a program. Call once, early in main, before secrets are read.
// An empty text, or what failed.
[[nodiscard]] QString makeProcessNonDumpable();

} // namespace ulvo::posix
