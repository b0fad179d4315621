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

// Documents keep the permissions and group of the file they replace, so a project shared with a
// group stays readable to it; every other file, and a new document, is the user's alone.
TEST(AtomicFileTest, AReplacedFileKeepsItsPermissionsAndGroupOnlyWhenAsked)
{
    struct Row
    {
        const char *name;
        std::optional<mode_t> existing;
        ReplacedMode replaced;
        mode_t expected;
        std::optional<gid_t> group = {};
        bool groupRefused = false;
    };
    const Row rows[] = {
        {"a new document is private", {}, ReplacedMode::keep, 0600},
        {"a document shared read-only stays so", 0644, ReplacedMode::keep, 0644},
        {"a read-only document stays read-only", 0444, ReplacedMode::keep, 0444},
        {"a private file stays private whatever it was", 0644, ReplacedMode::set, 0600},
        {"special bits never pass on", 06755, ReplacedMode::keep, 0755},
        {"the group passes on with its bits", 0640, ReplacedMode::keep, 0640, otherUser},
        {"group bits are dropped where the group cannot be kept", 0664, ReplacedMode::keep, 0604,
         otherUser, true},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        if (row.group && ::geteuid() != 0) {
            std::cout << "[  SKIPPED ] " << row.name << ": giving a file away needs root\n";
            continue;
        }
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        const QString report = dir.filePath("report.ulvo");
        const QByteArray name = QFile::encodeName(report);
        if (row.existing) {
            writeAll(report, "old\n");
            ASSERT_EQ(::chmod(name.constData(), *row.existing), 0);
            if (row.group) {
                ASSERT_EQ(::chown(name.constData(), uid_t(-1), *row.group), 0);
            }
        }
        if (row.groupRefused)
            atomicfile::injectFaultForTesting(
                atomicfile::Fault{atomicfile::Fault::Step::group, EPERM});
        const auto written = writeFileAtomically(report, "new\n", 0600, row.replaced);
        atomicfile::injectFaultForTesting(std::nullopt);
        ASSERT_TRUE(written.ok()) << written.error().toStdString();
        EXPECT_EQ(readAll(report), "new\n");
        struct stat info
        {
        };
        ASSERT_EQ(::stat(name.constData(), &info), 0);
        EXPECT_EQ(info.st_mode & 07777, row.expected);
        if (row.group) {
            EXPECT_EQ(info.st_gid == *row.group, !row.groupRefused);
        }
    }
}

// The mode kept through a link is its target's; a link that is not followed passes nothing on, so
// a planted link can never make a save readable by others.
TEST(AtomicFileTest, KeptPermissionsAreThoseOfTheFileALinkLeadsTo)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString notes = dir.filePath("notes.ulvo");
    writeAll(notes, "old\n");
    ASSERT_EQ(::chmod(QFile::encodeName(notes).constData(), 0640), 0);
    const QString own = dir.filePath("own.ulvo");
    ASSERT_TRUE(QFile::link(notes, own));
    ASSERT_TRUE(writeFileAtomically(own, "new\n", 0600, ReplacedMode::keep).ok());
    EXPECT_TRUE(QFileInfo(own).isSymLink());
    struct stat info
    {
    };
    ASSERT_EQ(::stat(QFile::encodeName(notes).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0640u);
    EXPECT_EQ(readAll(notes), "new\n");

    if (::geteuid() != 0)
        GTEST_SKIP() << "giving a link away needs root";
    const QString shared = dir.filePath("shared");
    ASSERT_TRUE(QDir().mkdir(shared));
    ASSERT_EQ(::chmod(QFile::encodeName(shared).constData(), 01777), 0);
    const QString planted = shared + "/report.ulvo";
    ASSERT_TRUE(QFile::link(notes, planted));
    ASSERT_TRUE(chownEntry(planted, otherUser));
    ASSERT_TRUE(writeFileAtomically(planted, "mine\n", 0600, ReplacedMode::keep).ok());
    EXPECT_FALSE(QFileInfo(planted).isSymLink());
    ASSERT_EQ(::stat(QFile::encodeName(planted).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0600u);
    EXPECT_EQ(readAll(notes), "new\n");
}
