#pragma once

#include "base/Result.h"

#include <QByteArray>
#include <QString>

namespace ulvo {

// What the application knows of the project files it writes and opens, so that a file replaced
// at its path (a pull, a synced folder, a copy saved over it) is told from the one it left there.
// Per document location (ChosenPath::documentLocation), it keeps the version of the file that
// choices made for the project are bound to, and the SHA-256 digests of the bytes the
// application last wrote there: the newest, and the one before it until the next write, so a
// write that a crash cut short still finds its file known. Bytes that are none of these were
// written by something else: opening them starts a new version, and every choice sealed for the
// old one asks again.
//
// One small private file per location (0600 in the 0700 folder "Document Digests" of the
// application's data, named by a hash of the location, written atomically, read without
// following links), at most kMaximumDocuments of them: the one used least recently goes first,
// and its document asks for its choices once more. A store that cannot be written loses only
// that: choices made meanwhile hold until the application quits. No widget, no state in memory;
// any thread.
class DocumentDigestStore
{
public:
    static constexpr int kMaximumDocuments = 1000;

    // The store in `folder`, by default "Document Digests" in the application's data folder,
    // keeping at most `maximumDocuments`.
    explicit DocumentDigestStore(QString folder = defaultFolder(),
                                 int maximumDocuments = kMaximumDocuments);

    static QString defaultFolder();
    const QString &folder() const { return m_folder; }
    // A version no file has had.
    static QString newVersion();

    // The version of the document at `location` whose file holds `bytes`: the one known for it
    // when the application wrote those bytes there, else a new version, kept from now on as the
    // one of those bytes.
    QString versionOf(const QString &location, const QByteArray &bytes) const;
    // Before the application writes `bytes` to the document at `location` as `version`: from
    // now on they are its own, and so are the bytes it wrote there last, in case the write does
    // not happen.
    Result<void, QString> willWrite(const QString &location, const QByteArray &bytes,
                                    const QString &version) const;
    // After that write failed: the bytes never reached the file.
    void writeFailed(const QString &location, const QByteArray &bytes) const;

private:
    struct Known;
    QString entryName(const QString &location) const;
    Known read(const QString &location) const;
    Result<void, QString> write(const QString &location, const Known &known) const;
    void dropLeastRecentlyUsed(const QString &kept) const;

    QString m_folder;
    int m_maximumDocuments;
};

} // namespace ulvo
