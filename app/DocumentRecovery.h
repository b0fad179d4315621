#pragma once

#include "base/Result.h"
#include "platform/posix/PrivateFile.h"
#include "platform/posix/UniqueFd.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace ulvo {

// What the application keeps of its open documents so that the start after a crash, a kill or a
// power cut can bring them back. Linux has no autosave of untitled documents and no restoration
// of the windows that were open, so this stands in for both.
//
// Every running instance owns a folder in "Recovery" of the application data (0700), claimed
// with an exclusive flock() on "<instance>.lock" beside it for as long as the instance lives: the
// kernel drops the lock when the process ends, however it ends. Each open document has an entry
// there: a note of what it is (its file, or the name of an untitled document) and, for an
// untitled document with content, its state, the bytes its file would hold (0600). The state is
// what a save writes, so secure values are sealed as a save seals them, never in the clear.
// Closing a document removes its entry, so an instance that ends cleanly leaves nothing behind.
// A folder whose lock nobody holds was left by an instance that did not: the next instance
// adopts its entries and offers them back. Nothing there is read through a link, and nothing
// that cannot be read is deleted: a state whose note is damaged or gone is offered under no name,
// and whatever cannot be read at all (a damaged note without a state, a link, a stranger's file)
// goes to "Set Aside" beside the instance folders, where the user is told to find it.
//
// No widget; main thread only (one instance per process serves all its documents).
class DocumentRecovery
{
public:
    struct Entry
    {
        // A UUID text: the entry's files are named after it.
        QString id;
        // Empty for an untitled document.
        QString filePath;
        // An untitled document's name when it has one (an example's), else empty.
        QString untitledName;
        // What the document's window was called (its project's title, say).
        QString displayName;
        // When the document was opened (ms since the epoch): windows come back in this order.
        qint64 opened = 0;
    };

    struct Adoption
    {
        // Oldest first.
        QList<Entry> entries;
        // The folders that now hold what could not be read, one per instance left behind that
        // had any; empty when everything was read.
        QStringList setAside;
    };

    // Names longer than this are shortened in a note: a note stays small whatever the title.
    static constexpr qsizetype kMaximumNameLength = 256;

    // `root` is the folder holding every instance's folder; by default "Recovery" in the
    // application's data folder.
    explicit DocumentRecovery(QString root = defaultRoot());
    ~DocumentRecovery();
    DocumentRecovery(const DocumentRecovery &) = delete;
    DocumentRecovery &operator=(const DocumentRecovery &) = delete;

    static QString defaultRoot();
    // A new entry id.
    static QString newEntryId();

    // Makes and locks this instance's folder. Fails when the root cannot be made private or the
    // lock cannot be taken; nothing is then kept.
    Result<void, QString> claim();
    bool isClaimed() const { return m_lock.isValid(); }
    const QString &instanceFolder() const { return m_instanceFolder; }

    // Moves the entries of every instance that did not end cleanly into this instance's folder
    // and returns them, with where what could not be read went. Folders whose instance still
    // runs are left alone.
    Adoption adoptLeftBehind();

    // Writes the entry's note (its id must be a UUID text).
    Result<void, QString> record(const Entry &entry);
    // The entry's state: the bytes of the document's file as a save would write them, with the
    // voucher that the application wrote them (ChosenPath::vouchForUntitled), if any.
    Result<void, QString> keepState(const QString &id, const QByteArray &bytes,
                                    const QByteArray &voucher = {});
    // The entry's state, or the errno that kept it from being read: ENOENT only when it has none
    // (an untitled document never edited).
    posix::FileContent state(const QString &id) const;
    std::optional<QByteArray> voucher(const QString &id) const;
    void removeState(const QString &id);
    // Removes the entry: the document closed.
    void remove(const QString &id);
    // Moves the entry's files to "Set Aside/<this instance>" beside the instance folders, for an
    // entry that is there but cannot be read, and returns that folder; the errno when nothing
    // could be moved (the entry then stays, for the next start).
    Result<QString, int> setAside(const QString &id);

    // Gives the folder up: removed when it holds no entry (the instance ended cleanly), else
    // left, unlocked, for the next start. Called by the destructor.
    void release();

private:
    class SetAside;

    QString pathOf(const QString &id, const QString &suffix) const;
    posix::FileContent readEntryFile(const QString &id, const QString &suffix, qint64 limit) const;
    bool adoptFolder(int root, const QByteArray &name, int mine, SetAside &aside,
                     QList<Entry> &adopted);

    QString m_root;
    QString m_instanceFolder;
    QString m_lockPath;
    posix::UniqueFd m_lock;
};

} // namespace ulvo
