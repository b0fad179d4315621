#include "documents/DocumentDigestStore.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using namespace ulvo;

namespace {

unsigned modeOf(const QString &path)
{
    struct stat st = {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 0777 : 0u;
}

QString entryOf(const DocumentDigestStore &store, const QString &location)
{
    return QDir(store.folder())
        .filePath(QString::fromLatin1(QCryptographicHash::hash(QFile::encodeName(location),
                                                               QCryptographicHash::Sha256)
                                          .toHex()) +
                  QStringLiteral(".json"));
}

// Bytes the application wrote keep their version; bytes written by anything else start a new one,
// and the version they replaced is not known for them again.
TEST(DocumentDigestStoreTest, OnlyBytesTheApplicationWroteKeepTheirVersion)
{
    QTemporaryDir folder;
    const DocumentDigestStore store(folder.filePath(QStringLiteral("digests")));
    const QString here = QStringLiteral("/projects/a.ulvo");
    const QString other = QStringLiteral("/projects/b.ulvo");

    const QString version = store.versionOf(here, "opened");
    EXPECT_EQ(version.size(), 32);
    EXPECT_EQ(store.versionOf(here, "opened"), version);
    EXPECT_NE(store.versionOf(other, "opened"), version) << "each location has its own";

    ASSERT_TRUE(store.willWrite(here, "saved", version));
    EXPECT_EQ(store.versionOf(here, "saved"), version);
    // A write that a crash cut short leaves the file as it was, which still counts.
    EXPECT_EQ(store.versionOf(here, "opened"), version);
    ASSERT_TRUE(store.willWrite(here, "saved again", version));
    ASSERT_TRUE(store.willWrite(here, "failed", version));
    store.writeFailed(here, "failed");
    EXPECT_EQ(store.versionOf(here, "saved again"), version);

    // Something else wrote the file: a new version, kept for those bytes.
    const QString replaced = store.versionOf(here, "pulled");
    EXPECT_NE(replaced, version);
    EXPECT_EQ(store.versionOf(here, "pulled"), replaced);
    EXPECT_NE(store.versionOf(here, "saved again"), version);
}

TEST(DocumentDigestStoreTest, PrivateBoundedAndNeverThroughALink)
{
    QTemporaryDir folder;
    const DocumentDigestStore store(folder.filePath(QStringLiteral("digests")), 3);
    const QStringList locations{"/p/1.ulvo", "/p/2.ulvo", "/p/3.ulvo"};
    QStringList versions;
    for (const QString &location : locations)
        versions.append(store.versionOf(location, location.toUtf8()));
    EXPECT_EQ(modeOf(store.folder()), 0700u);
    for (const QString &location : locations)
        EXPECT_EQ(modeOf(entryOf(store, location)), 0600u);

    // The first was used last, the second least recently: a fourth document pushes it out.
    const QDateTime now = QDateTime::currentDateTime();
    for (int i = 0; i < 3; ++i) {
        QFile entry(entryOf(store, locations[i]));
        ASSERT_TRUE(entry.open(QIODevice::ReadWrite));
        ASSERT_TRUE(
            entry.setFileTime(now.addSecs(-100 * (3 - i)), QFileDevice::FileModificationTime));
    }
    EXPECT_EQ(store.versionOf(locations[0], locations[0].toUtf8()), versions[0]);
    (void)store.versionOf(QStringLiteral("/p/4.ulvo"), "4");
    EXPECT_EQ(QDir(store.folder()).entryList(QDir::Files).size(), 3);
    EXPECT_FALSE(QFile::exists(entryOf(store, locations[1])));
    EXPECT_EQ(store.versionOf(locations[0], locations[0].toUtf8()), versions[0]);
    EXPECT_EQ(store.versionOf(locations[2], locations[2].toUtf8()), versions[2]);

    // A damaged entry, or a link in place of one, is no knowledge: the bytes start a new version
    // and the link's target is left as it was.
    const QString target = folder.filePath(QStringLiteral("elsewhere.json"));
    QFile elsewhere(target);
    ASSERT_TRUE(elsewhere.open(QIODevice::WriteOnly));
    {
        QFile known(entryOf(store, locations[0]));
        ASSERT_TRUE(known.open(QIODevice::ReadOnly));
        elsewhere.write(known.readAll());
        elsewhere.close();
    }
    ASSERT_TRUE(QFile::remove(entryOf(store, locations[0])));
    ASSERT_EQ(::symlink(QFile::encodeName(target).constData(),
                        QFile::encodeName(entryOf(store, locations[0])).constData()),
              0);
    QFile damaged(entryOf(store, locations[2]));
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly | QIODevice::Truncate));
    damaged.write("{\"version\": 12");
    damaged.close();
    const QByteArray before = [&] {
        QFile file(target);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }();
    EXPECT_NE(store.versionOf(locations[0], locations[0].toUtf8()), versions[0]);
    EXPECT_NE(store.versionOf(locations[2], locations[2].toUtf8()), versions[2]);
    EXPECT_FALSE(QFileInfo(entryOf(store, locations[0])).isSymLink());
    QFile after(target);
    ASSERT_TRUE(after.open(QIODevice::ReadOnly));
    EXPECT_EQ(after.readAll(), before);
}

} // namespace
