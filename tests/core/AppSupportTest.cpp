#include "base/AppSupport.h"
#include "platform/posix/UniqueFd.h"
#include "tests/support/QStringPrinter.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <array>
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace ulvo;

namespace {

constexpr auto projectA = "0f8fad5b-d9cb-469f-a165-70867728950e";
constexpr auto projectB = "7C9E6679-7425-40DE-944B-E07FC1F90AE7";

mode_t modeOf(const QString &path)
{
    struct stat st
    {
    };
    EXPECT_EQ(::lstat(QFile::encodeName(path).constData(), &st), 0) << path.toStdString();
    return st.st_mode & 0777;
}

void writeFile(const QString &path)
{
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path())) << path.toStdString();
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write("x");
}

// The file's flock(), taken through an open file description of its own, as another process
// would take it; none when the file cannot be opened or the lock is held.
posix::UniqueFd takeLock(const QString &path)
{
    posix::UniqueFd fd(::open(QFile::encodeName(path).constData(), O_RDWR | O_CLOEXEC));
    if (fd.isValid() && ::flock(fd.get(), LOCK_EX | LOCK_NB) != 0)
        fd.reset();
    return fd;
}

bool lockIsHeld(const QString &path)
{
    const posix::UniqueFd fd(::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC));
    return fd.isValid() && ::flock(fd.get(), LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
}

QStringList entriesOf(const QString &folder)
{
    return QDir(folder).entryList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// Every test gets its own cache, data and temporary folders: CTest runs cases in parallel.
class AppSupportTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_scratch.isValid());
        m_saved = {qgetenv("XDG_CACHE_HOME"), qgetenv("XDG_DATA_HOME"), qgetenv("TMPDIR")};
        for (const char *sub : {"cache", "data", "tmp"})
            QDir(m_scratch.path()).mkdir(QLatin1String(sub));
        qputenv("XDG_CACHE_HOME", QFile::encodeName(path("cache")));
        qputenv("XDG_DATA_HOME", QFile::encodeName(path("data")));
        qputenv("TMPDIR", QFile::encodeName(path("tmp")));
    }
    void TearDown() override
    {
        qputenv("XDG_CACHE_HOME", m_saved[0]);
        qputenv("XDG_DATA_HOME", m_saved[1]);
        qputenv("TMPDIR", m_saved[2]);
    }
    QString path(const QString &relative) const { return m_scratch.filePath(relative); }

    QTemporaryDir m_scratch;
    std::array<QByteArray, 3> m_saved;
};

} // namespace

TEST_F(AppSupportTest, DataFolderIsCreatedPrivateAndStable)
{
    const QUrl url = AppSupport::applicationSupportURL();
    ASSERT_TRUE(url.isLocalFile());
    const QString folder = url.toLocalFile();
    EXPECT_TRUE(folder.startsWith(path("data") + QLatin1Char('/'))) << folder.toStdString();
    EXPECT_TRUE(QFileInfo(folder).isDir());
    EXPECT_EQ(modeOf(folder), 0700u);

    writeFile(QDir(folder).filePath(QStringLiteral("settings.json")));
    EXPECT_EQ(AppSupport::applicationSupportURL(), url);
    EXPECT_TRUE(QFile::exists(QDir(folder).filePath(QStringLiteral("settings.json"))));
}

TEST_F(AppSupportTest, CreateDirectoryIfNeededMakesMissingFoldersAndLeavesFilesAlone)
{
    const QString nested = path("data/a/b/javascript");
    AppSupport::createDirectoryIfNeeded(QUrl::fromLocalFile(nested));
    EXPECT_TRUE(QFileInfo(nested).isDir());
    EXPECT_EQ(modeOf(path("data/a")), 0700u);
    EXPECT_EQ(modeOf(nested), 0700u);

    const QString file = path("data/snippets");
    writeFile(file);
    AppSupport::createDirectoryIfNeeded(QUrl::fromLocalFile(file));
    EXPECT_TRUE(QFileInfo(file).isFile());

    // Only local files name folders.
    AppSupport::createDirectoryIfNeeded(QUrl(QStringLiteral("https://example.invalid/x")));
}

// Programs that share the root keep their files apart: each in a folder of its own that it holds
// locked, the same for all its threads.
TEST_F(AppSupportTest, AProgramWritesInAFolderOfItsOwnInThePrivateRootThatItHoldsLocked)
{
    std::optional<QString> otherThreads;
    std::thread other([&otherThreads] { otherThreads = AppSupport::temporaryDirectory(); });
    const auto folder = AppSupport::temporaryDirectory();
    other.join();
    ASSERT_TRUE(folder);
    EXPECT_EQ(otherThreads, folder);
    EXPECT_EQ(AppSupport::temporaryDirectory(), folder);
    const QString name = QFileInfo(*folder).fileName();
    EXPECT_TRUE(name.startsWith(QLatin1String("process-"))) << name.toStdString();
    EXPECT_EQ(entriesOf(path("cache/ulvo/tmp")), QStringList{name});
    EXPECT_EQ(modeOf(path("cache/ulvo")), 0700u);
    EXPECT_EQ(modeOf(path("cache/ulvo/tmp")), 0700u);
    EXPECT_EQ(modeOf(*folder), 0700u);
    EXPECT_TRUE(lockIsHeld(*folder + QStringLiteral("/lock")));

    // Removed from outside, the next use makes another, held as the first was.
    ASSERT_TRUE(QDir(*folder).removeRecursively());
    const auto again = AppSupport::temporaryDirectory();
    ASSERT_TRUE(again);
    EXPECT_NE(again, folder);
    EXPECT_TRUE(lockIsHeld(*again + QStringLiteral("/lock")));
}

TEST_F(AppSupportTest, RootLoosenedByOthersIsTightenedAndAPlantedLinkIsRefused)
{
    QDir(path("cache")).mkpath(QStringLiteral("ulvo/tmp"));
    ::chmod(QFile::encodeName(path("cache/ulvo/tmp")).constData(), 0755);
    ASSERT_TRUE(AppSupport::temporaryDirectory());
    EXPECT_EQ(modeOf(path("cache/ulvo/tmp")), 0700u);

    // A link in place of the root must not steer where we write or delete.
    ASSERT_TRUE(QDir(path("cache/ulvo/tmp")).removeRecursively());
    QDir(path("tmp")).mkdir(QStringLiteral("victim"));
    writeFile(path("tmp/victim/keep"));
    ASSERT_TRUE(QFile::link(path("tmp/victim"), path("cache/ulvo/tmp")));
    EXPECT_FALSE(AppSupport::temporaryDirectory());
    AppSupport::clearTemporaryDirectory();
    EXPECT_TRUE(QFile::exists(path("tmp/victim/keep")));
}

TEST_F(AppSupportTest, ClearingAProjectRemovesOnlyItsFolderWithoutFollowingLinks)
{
    const auto folderA = AppSupport::projectTemporaryDirectory(QLatin1String(projectA));
    const auto folderB = AppSupport::projectTemporaryDirectory(QLatin1String(projectB));
    ASSERT_TRUE(folderA && folderB);
    EXPECT_EQ(*folderB, *AppSupport::temporaryDirectory() + QLatin1Char('/') + projectB);
    // The same project open in a program running beside this one.
    const QString running = path("cache/ulvo/tmp/process-running/");
    writeFile(running + QLatin1String(projectA) + QStringLiteral("/body.dat"));
    writeFile(running + QStringLiteral("lock"));
    const posix::UniqueFd runningLock = takeLock(running + QStringLiteral("lock"));
    ASSERT_TRUE(runningLock.isValid());

    AppSupport::createDirectoryIfNeeded(QUrl::fromLocalFile(*folderA + QStringLiteral("/sub")));
    AppSupport::createDirectoryIfNeeded(QUrl::fromLocalFile(*folderB));
    writeFile(*folderA + QStringLiteral("/sub/body.dat"));
    writeFile(*folderA + QStringLiteral("/.hidden"));
    writeFile(*folderB + QStringLiteral("/other.dat"));
    writeFile(path("outside"));
    ASSERT_TRUE(QFile::link(path("outside"), *folderA + QStringLiteral("/link")));

    AppSupport::clearTemporaryDirectory(QLatin1String(projectA));
    EXPECT_FALSE(QFileInfo::exists(*folderA));
    EXPECT_TRUE(QFile::exists(*folderB + QStringLiteral("/other.dat")));
    EXPECT_TRUE(QFile::exists(path("outside")));
    EXPECT_TRUE(QFile::exists(running + QLatin1String(projectA) + QStringLiteral("/body.dat")));

    // A project that never wrote anything: nothing to do, nothing breaks.
    AppSupport::clearTemporaryDirectory(QLatin1String(projectA));
    EXPECT_FALSE(QFileInfo::exists(*folderA));
}

TEST_F(AppSupportTest, IdsThatAreNotUuidsNeverNameAFolder)
{
    writeFile(path("cache/ulvo-sibling"));
    const auto folder = AppSupport::temporaryDirectory();
    ASSERT_TRUE(folder);
    writeFile(*folder + QStringLiteral("/keep"));
    const struct
    {
        const char *name;
        QString id;
    } rows[] = {
        {"empty", QString()},
        {"parent", QStringLiteral("..")},
        {"current", QStringLiteral(".")},
        {"traversal", QStringLiteral("../ulvo-sibling")},
        {"braced uuid", QStringLiteral("{0f8fad5b-d9cb-469f-a165-70867728950e}")},
        {"uuid with slash", QStringLiteral("0f8fad5b-d9cb-469f-a165-70867728950/")},
        {"short id", QStringLiteral("abc123")},
    };
    for (const auto &row : rows) {
        EXPECT_FALSE(AppSupport::projectTemporaryDirectory(row.id)) << row.name;
        AppSupport::clearTemporaryDirectory(row.id);
    }
    EXPECT_TRUE(QFile::exists(*folder + QStringLiteral("/keep")));
    EXPECT_TRUE(QFile::exists(path("cache/ulvo-sibling")));
}

// Quitting (and starting) removes what this program wrote and what programs that have ended left
// in the root, and nothing of a program still running: its lock says so, whatever its process id.
TEST_F(AppSupportTest, ClearingRemovesThisProgramsFilesAndEndedProgramsFoldersOnly)
{
    writeFile(path("cache/neighbour"));
    writeFile(path("outside/keep"));
    const auto own = AppSupport::temporaryDirectory();
    ASSERT_TRUE(own);
    writeFile(*own + QLatin1Char('/') + projectA + QStringLiteral("/body.dat"));
    writeFile(*own + QStringLiteral("/cookies.dat"));

    const QString root = path("cache/ulvo/tmp/");
    const QString running = root + QStringLiteral("process-running/");
    writeFile(running + projectA + QStringLiteral("/body.dat"));
    writeFile(running + QStringLiteral("cookies.dat"));
    writeFile(running + QStringLiteral("lock"));
    const posix::UniqueFd runningLock = takeLock(running + QStringLiteral("lock"));
    ASSERT_TRUE(runningLock.isValid());

    // A program that ended, with its lock file, a nested folder and a link out; one that ended
    // before it made its lock file; what the earlier layout kept in the root itself.
    writeFile(root + QStringLiteral("process-ended/lock"));
    writeFile(root + QStringLiteral("process-ended/") + projectA + QStringLiteral("/sub/body.dat"));
    ASSERT_TRUE(QFile::link(path("outside"), root + QStringLiteral("process-ended/link")));
    writeFile(root + QStringLiteral("process-early/") + projectB + QStringLiteral("/body.dat"));
    writeFile(root + projectB + QStringLiteral("/body.dat"));
    writeFile(root + QStringLiteral("cookies-4242.dat"));
    ASSERT_TRUE(QFile::link(path("outside"), root + QStringLiteral("process-link")));

    AppSupport::clearTemporaryDirectory();
    EXPECT_EQ(entriesOf(root),
              (QStringList{QFileInfo(*own).fileName(), QStringLiteral("process-running")}));
    EXPECT_EQ(entriesOf(*own), QStringList{QStringLiteral("lock")});
    EXPECT_TRUE(lockIsHeld(*own + QStringLiteral("/lock")));
    EXPECT_EQ(entriesOf(running),
              (QStringList{projectA, QStringLiteral("cookies.dat"), QStringLiteral("lock")}));
    EXPECT_TRUE(QFile::exists(running + projectA + QStringLiteral("/body.dat")));
    EXPECT_TRUE(QFile::exists(path("outside/keep")));
    EXPECT_TRUE(QFile::exists(path("cache/neighbour")));
    EXPECT_EQ(modeOf(path("cache/ulvo/tmp")), 0700u);

    // This program goes on writing where it did.
    EXPECT_EQ(AppSupport::temporaryDirectory(), own);
}
