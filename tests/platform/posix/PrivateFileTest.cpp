/*
 * Checks how private files and folders, and files with a caller-chosen mode, are created, working
 * in a temporary directory and reading the modes back from the file system. Tests that depend on
 * the umask set it through a scoped guard, so the old mask returns even when an assertion leaves
 * the test early. Failures are compared by errno value, which pins the exact error a caller can
 * branch on.
 */
#include "platform/posix/PrivateFile.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace ulvo::posix;

namespace {

mode_t modeOf(const QString &path)
{
    // lstat looks at a symbolic link itself, so a link standing in for the file would not pass
    // with its target's mode.
    struct stat info
    {
    };
    EXPECT_EQ(::lstat(QFile::encodeName(path).constData(), &info), 0) << path.toStdString();
    return info.st_mode & 07777;
}

bool closesOnExec(const UniqueFd &fd)
{
    return ::fcntl(fd.get(), F_GETFD) & FD_CLOEXEC;
}

// Sets the umask for one scope.
struct Umask
{
    // The umask belongs to the whole process, and only setting it returns the old value, which the
    // destructor needs.
    explicit Umask(mode_t mask) : previous(::umask(mask)) {}
    ~Umask() { ::umask(previous); }
    mode_t previous;
};

} // namespace

TEST(PrivateFile, IsOnlyTheUsersWhateverTheUmaskAndItsNewFoldersToo)
{
    QTemporaryDir dir;
    // With nothing masked out, the 0600 and 0700 below can only come from the code under test.
    const Umask open(0);
    const QString path = dir.filePath("a/b/cookies.dat");
    const FdResult created = createPrivateFile(path);
    ASSERT_TRUE(created.ok()) << created.message().toStdString();
    EXPECT_TRUE(closesOnExec(created.fd));
    EXPECT_EQ(modeOf(path), 0600u);
    EXPECT_EQ(modeOf(dir.filePath("a/b")), 0700u);
    EXPECT_EQ(modeOf(dir.filePath("a")), 0700u);
    // A folder that was there keeps its mode.
    EXPECT_EQ(modeOf(dir.path()), 0700u);
    ASSERT_EQ(::write(created.fd.get(), "x", 1), 1);
}

TEST(PrivateFile, NothingAtTheNameIsWrittenThrough)
{
    QTemporaryDir dir;
    QFile target(dir.filePath("target"));
    ASSERT_TRUE(target.open(QIODevice::WriteOnly));
    target.write("keep");
    target.close();
    ASSERT_TRUE(QFile::link(dir.filePath("target"), dir.filePath("link")));
    // Opening this with plain O_CREAT would follow the link and create its missing target; the
    // check on that name below catches it.
    ASSERT_TRUE(QFile::link(dir.filePath("nowhere"), dir.filePath("dangling")));
    const FdResult folder = openFolder(dir.path());
    ASSERT_TRUE(folder.ok());

    for (const char *name : {"target", "link", "dangling"}) {
        const FdResult created = createPrivateFile(dir.filePath(name));
        EXPECT_FALSE(created.ok()) << name;
        EXPECT_EQ(created.error, EEXIST) << name;
        EXPECT_EQ(createFileAt(folder.fd.get(), name, 0666).error, EEXIST) << name;
    }
    EXPECT_FALSE(QFile::exists(dir.filePath("nowhere")));
    EXPECT_EQ(openAt(folder.fd.get(), "link", O_RDONLY).error, ELOOP);
    ASSERT_TRUE(target.open(QIODevice::ReadOnly));
    EXPECT_EQ(target.readAll(), "keep");
    // Reading follows a link the user chose.
    EXPECT_TRUE(openForReading(dir.filePath("link")).ok());
}

TEST(PrivateFile, FilesWithAModeAreLeftToTheUmask)
{
    QTemporaryDir dir;
    const FdResult folder = openFolder(dir.path());
    ASSERT_TRUE(folder.ok());
    EXPECT_TRUE(closesOnExec(folder.fd));
    // The expected mode is the requested one without the umask's bits: 0666 under 022 gives 0644,
    // and under 002 gives 0664.
    const struct
    {
        mode_t umask;
        mode_t mode;
        mode_t expected;
    } cases[] = {{022, 0666, 0644}, {077, 0666, 0600}, {002, 0666, 0664}, {0, 0600, 0600}};
    int n = 0;
    for (const auto &c : cases) {
        const QByteArray name = "file" + QByteArray::number(n++);
        const Umask mask(c.umask);
        const FdResult created = createFileAt(folder.fd.get(), name, c.mode);
        ASSERT_TRUE(created.ok()) << name.constData();
        EXPECT_TRUE(closesOnExec(created.fd));
        EXPECT_EQ(modeOf(dir.filePath(QString::fromLatin1(name))), c.expected) << name.constData();
    }
}

TEST(PrivateFile, AFileInTheWayOfAFolderIsAnError)
{
    QTemporaryDir dir;
    QFile file(dir.filePath("file"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    EXPECT_EQ(createPrivateFolder(dir.filePath("file")), ENOTDIR);
    // A regular file cannot be a folder within a path.
    EXPECT_EQ(createPrivateFile(dir.filePath("file/x")).error, ENOTDIR);
    EXPECT_EQ(openFolder(dir.filePath("missing")).error, ENOENT);
}
