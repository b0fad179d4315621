/*
 * Forks a child that applies the hardening and reports the first failed check as exit code 1, 2 or
 * 3, where the parent expects 0.
 */
#include "platform/posix/ProcessHardening.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

// In a child of its own, so the test process stays as it was.
TEST(ProcessHardening, NoCoreFileAndNoMemoryReads)
{
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        if (!ulvo::posix::makeProcessNonDumpable().isEmpty())
            ::_exit(1);
        // Starts at 1, so the zeros checked next must come from getrlimit.
        rlimit core{1, 1};
        if (::getrlimit(RLIMIT_CORE, &core) != 0 || core.rlim_cur != 0 || core.rlim_max != 0)
            ::_exit(2);
        ::_exit(::prctl(PR_GET_DUMPABLE, 0, 0, 0, 0) == 0 ? 0 : 3);
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}
