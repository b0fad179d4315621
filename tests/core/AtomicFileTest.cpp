#include "base/AtomicFile.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cerrno>
#include <iostream>
#include <sys/stat.h>
#include <unistd.h>

using namespace ulvo;

namespace {

// Someone else on the machine, for links a test makes as if another user had made them.
constexpr uid_t otherUser = 4242;

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

void writeAll(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

bool chownEntry(const QString &path, uid_t owner)
{
    return ::lchown(QFile::encodeName(path).constData(), owner, gid_t(-1)) == 0;
}

} // namespace

// A link in a shared folder (sticky and writable by everybody) is followed only where the kernel
// would follow it: when it is the user's own or the folder owner's. Another user's link there is
// replaced by the saved file, so it can never point a save at one of the user's files.
TEST(AtomicFileTest, LinksInSharedFoldersAreFollowedOnlyWhereTheKernelWouldFollowThem)
{
    struct Row
    {
        const char *name;
        mode_t folderMode;
        std::optional<uid_t> folderOwner;
        std::optional<uid_t> linkOwner;
        bool followed;
    };
    const Row rows[] = {
        {"the user's own link in a shared folder", 01777, {}, {}, true},
        {"another user's link in a shared folder", 01777, {}, otherUser, false},
        {"the shared folder owner's link", 01777, otherUser, otherUser, true},
        {"another user's link in a folder that is not sticky", 0777, {}, otherUser, true},
        {"another user's link in a sticky folder only its owner writes",
         01755,
         {},
         otherUser,
         true},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        if ((row.folderOwner || row.linkOwner) && ::geteuid() != 0) {
            std::cout << "[  SKIPPED ] " << row.name << ": giving a link away needs root\n";
            continue;
        }
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        const QString notes = dir.filePath("notes.txt");
        writeAll(notes, "my notes\n");
        const QString shared = dir.filePath("shared");
        ASSERT_TRUE(QDir().mkdir(shared));
        ASSERT_EQ(::chmod(QFile::encodeName(shared).constData(), row.folderMode), 0);
        const QString report = shared + "/report.ulvo";
        ASSERT_TRUE(QFile::link(notes, report));
        if (row.linkOwner) {
            ASSERT_TRUE(chownEntry(report, *row.linkOwner));
        }
        if (row.folderOwner) {
            ASSERT_TRUE(chownEntry(shared, *row.folderOwner));
        }

        ASSERT_TRUE(writeFileAtomically(report, "project\n").ok());
        EXPECT_EQ(readAll(notes), row.followed ? "project\n" : "my notes\n");
        EXPECT_EQ(QFileInfo(report).isSymLink(), row.followed);
        EXPECT_EQ(readAll(report), "project\n");
        // No temporary file is left beside either.
        EXPECT_EQ(QDir(shared).entryList(QDir::Hidden | QDir::Files), QStringList{"report.ulvo"});
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Hidden | QDir::Files), QStringList{"notes.txt"});
    }
}

// Where the folder does not let the user replace another user's link (as in /tmp for anyone but
// root), the save fails and says why; the file the link points to is untouched.
TEST(AtomicFileTest, ALinkThatCanBeNeitherFollowedNorReplacedFailsTheSaveWithAReason)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "giving a link away needs root";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString notes = dir.filePath("notes.txt");
    writeAll(notes, "my notes\n");
    const QString shared = dir.filePath("shared");
    ASSERT_TRUE(QDir().mkdir(shared));
    ASSERT_EQ(::chmod(QFile::encodeName(shared).constData(), 01777), 0);
    const QString report = shared + "/report.ulvo";
    ASSERT_TRUE(QFile::link(notes, report));
    ASSERT_TRUE(chownEntry(report, otherUser));

    // Root may replace anything: the refusal the sticky folder gives everybody else is injected.
    atomicfile::injectFaultForTesting(atomicfile::Fault{atomicfile::Fault::Step::rename, EPERM});
    const auto written = writeFileAtomically(report, "project\n");
    atomicfile::injectFaultForTesting(std::nullopt);
    ASSERT_FALSE(written.ok());
    EXPECT_TRUE(written.error().contains("link that another user made in a shared folder"))
        << written.error().toStdString();
    EXPECT_TRUE(written.error().contains(report));
    EXPECT_EQ(readAll(notes), "my notes\n");
    EXPECT_TRUE(QFileInfo(report).isSymLink());
    EXPECT_EQ(QDir(shared).entryList(QDir::Hidden | QDir::Files | QDir::System).size(), 1);
}

// Links of the user's own, relative ones and chains among them, are written through as before.
TEST(AtomicFileTest, ChainsOfTheUsersOwnLinksReachTheFileAndLoopsFail)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    ASSERT_TRUE(QDir(dir.path()).mkdir("real"));
    const QString notes = dir.filePath("real/notes.txt");
    writeAll(notes, "old\n");
    ASSERT_EQ(::symlink("real/notes.txt", QFile::encodeName(dir.filePath("hop")).constData()), 0);
    ASSERT_EQ(::symlink("hop", QFile::encodeName(dir.filePath("first")).constData()), 0);
    ASSERT_TRUE(writeFileAtomically(dir.filePath("first"), "new\n", 0644).ok());
    EXPECT_EQ(readAll(notes), "new\n");
    EXPECT_TRUE(QFileInfo(dir.filePath("first")).isSymLink());
    struct stat info
    {
    };
    ASSERT_EQ(::stat(QFile::encodeName(notes).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0644u);

    ASSERT_EQ(::symlink("loop", QFile::encodeName(dir.filePath("loop")).constData()), 0);
    const auto looped = writeFileAtomically(dir.filePath("loop"), "x");
    ASSERT_FALSE(looped.ok());
    EXPECT_TRUE(looped.error().contains(dir.filePath("loop"))) << looped.error().toStdString();
}
