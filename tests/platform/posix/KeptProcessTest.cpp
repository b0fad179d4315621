#include "platform/posix/KeptProcess.h"
#include "platform/posix/SpawnBuilder.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace ulvo::posix;

namespace {

// The program at the first argument's path.
std::unique_ptr<PreparedSpawn> prepared(const QList<QByteArray> &argv)
{
    int error = 0;
    const char *step = "";
    auto spawn = SpawnBuilder(argv.front(), argv).prepare(error, step);
    EXPECT_TRUE(spawn) << step;
    return spawn;
}

} // namespace

// The keeper lives as long as the child: a descriptor of the application it kept would hold a
// peer open that long (the highlighter service waits for its socket to close).
TEST(KeptProcessTest, TheKeeperHoldsNoneOfTheApplicationsDescriptors)
{
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0) << "without close-on-exec, as a library may open one";
    const UniqueFd readEnd(ends[0]);
    UniqueFd writeEnd(ends[1]);
    const auto sleeper = prepared({"/bin/sleep", "30"});
    int error = 0;
    std::optional<KeptProcess> kept = KeptProcess::start(*sleeper, nullptr, error);
    ASSERT_TRUE(kept) << error;
    writeEnd.reset();
    pollfd entry{readEnd.get(), POLLIN, 0};
    ASSERT_EQ(::poll(&entry, 1, 10000), 1);
    char byte = 0;
    EXPECT_EQ(::read(readEnd.get(), &byte, 1), 0) << "the pipe's last writer is gone";
    EXPECT_FALSE(kept->hasEnded());

    kept->stop();
    kept->wait();
    EXPECT_TRUE(WIFSIGNALED(kept->outcome().status));
    EXPECT_EQ(WTERMSIG(kept->outcome().status), SIGTERM);
}

// The application itself adopts nothing: the exit status of a child that another part of it
// started stays for the code that waits for it, however the kept child ends.
TEST(KeptProcessTest, TheApplicationAdoptsNothingAndOtherChildrenKeepTheirStatus)
{
    const SpawnResult sibling = SpawnBuilder("/bin/sh", {"sh", "-c", "sleep 0.3; exit 7"}).start();
    ASSERT_TRUE(sibling.ok());
    const auto orphaning = prepared({"/bin/sh", "-c", "(sleep 0.5 &); exit 3"});
    int error = 0;
    std::optional<KeptProcess> kept = KeptProcess::start(*orphaning, nullptr, error);
    ASSERT_TRUE(kept) << error;
    kept->wait();
    EXPECT_EQ(kept->outcome().spawnError, 0);
    ASSERT_TRUE(WIFEXITED(kept->outcome().status));
    EXPECT_EQ(WEXITSTATUS(kept->outcome().status), 3);

    int subreaper = -1;
    ASSERT_EQ(::prctl(PR_GET_CHILD_SUBREAPER, &subreaper, 0, 0, 0), 0);
    EXPECT_EQ(subreaper, 0);
    int status = 0;
    ASSERT_EQ(::waitpid(sibling.pid, &status, 0), sibling.pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 7);

    const auto missing = prepared({"/nonexistent/program"});
    std::optional<KeptProcess> unstarted = KeptProcess::start(*missing, nullptr, error);
    ASSERT_TRUE(unstarted) << error;
    unstarted->wait();
    EXPECT_EQ(unstarted->outcome().spawnError, ENOENT);
}
