#include "base/AppSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <array>
#include <sys/stat.h>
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
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write("x");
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

TEST_F(AppSupportTest, RootIsPrivateOnDiskUnderTheCacheFolder)
{
    const auto root = AppSupport::temporaryDirectory();
    ASSERT_TRUE(root);
    EXPECT_EQ(*root, path("cache/ulvo/tmp"));
    EXPECT_EQ(modeOf(path("cache/ulvo")), 0700u);
    EXPECT_EQ(modeOf(*root), 0700u);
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
    EXPECT_EQ(*folderB, path("cache/ulvo/tmp/") + QLatin1String(projectB));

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

    // A project that never wrote anything: nothing to do, nothing breaks.
    AppSupport::clearTemporaryDirectory(QLatin1String(projectA));
    EXPECT_FALSE(QFileInfo::exists(*folderA));
}

TEST_F(AppSupportTest, IdsThatAreNotUuidsNeverNameAFolder)
{
    writeFile(path("cache/ulvo-sibling"));
    ASSERT_TRUE(AppSupport::temporaryDirectory());
    writeFile(path("cache/ulvo/tmp/keep"));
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
    EXPECT_TRUE(QFile::exists(path("cache/ulvo/tmp/keep")));
    EXPECT_TRUE(QFile::exists(path("cache/ulvo-sibling")));
}

TEST_F(AppSupportTest, ClearingTheRootEmptiesItButKeepsItAndItsSurroundings)
{
    writeFile(path("cache/neighbour"));
    const auto folder = AppSupport::projectTemporaryDirectory(QLatin1String(projectA));
    ASSERT_TRUE(folder);
    AppSupport::createDirectoryIfNeeded(QUrl::fromLocalFile(*folder));
    writeFile(*folder + QStringLiteral("/body.dat"));
    writeFile(path("cache/ulvo/tmp/stray"));

    AppSupport::clearTemporaryDirectory();
    EXPECT_TRUE(
        QDir(path("cache/ulvo/tmp"))
            .isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot));
    EXPECT_TRUE(QFile::exists(path("cache/neighbour")));
    EXPECT_EQ(modeOf(path("cache/ulvo/tmp")), 0700u);
}
