#pragma once

#include "base/Result.h"
#include "documents/ProjectIOError.h"
#include "graph/Project.h"

#include <QObject>
#include <QString>

#include <memory>
#include <mutex>
#include <optional>

namespace ulvo {

// One open project file: the project being edited, the key the user typed to open it (if any),
// where it is saved and whether it has unsaved changes. The document window (built by the
// application shell) shows it and dies with it; this class has no widget and no undo stack of
// its own.
//
// Reading and encoding (`open`, `readFromData`, `dataOfType`) touch no main-thread state and may
// run on a worker thread; `save`, `close` and the change count belong to the thread the document
// lives on (the main thread), since saving first lets open panels write their editors' text into
// their nodes (`saveTriggered`).
class UlvoDocument : public QObject
{
    Q_OBJECT

public:
    // How an edit changes the change count.
    enum class ChangeType { done, undone, cleared };

    // A new, untitled document with a fresh project (one configuration "Default"), no typed key
    // and the project's signature remembered as it was created.
    explicit UlvoDocument(QObject *parent = nullptr);
    ~UlvoDocument() override;

    // Reads the file at `path` with `providedSecret` (absent: the keychain's secret of the
    // project the file names). On success the document is at `path`. When reopening autosaved
    // contents, `documentPath` is where the document belongs (default: `path`).
    static Result<std::unique_ptr<UlvoDocument>, DocumentError>
    open(const QString &path, const std::optional<QString> &providedSecret,
         const QString &documentPath = {});

    // The project; null after a read without a project and after close().
    std::shared_ptr<Project> content() const;
    // The key the user typed when opening; used instead of the keychain for every read and write.
    const std::optional<QString> &providedSecret() const { return m_providedSecret; }
    // Where the document is saved; empty while it is untitled.
    QString filePath() const;
    // The new project's signature, for telling an untouched untitled document; cleared by a read.
    std::optional<qint64> transientSignature() const { return m_transientSignature; }

    // Replaces the project with the one in `data`; the project is unchanged on failure. For a
    // document with a file, `data` is what the file holds: choices made for the project hold
    // only when the application itself wrote those bytes there (DocumentDigestStore).
    Result<void, DocumentError> readFromData(const QByteArray &data);
    // The file's bytes for the current project: encrypted when "project.options.storeEncrypted"
    // is on, with the typed key or the keychain's secret. ProjectGone without a project.
    Result<QByteArray, DocumentError> dataOfType() const;

    // Announces saveTriggered, encodes the project and writes it to `path` (default: the
    // document's own) atomically, so a failed save leaves the previous file whole. A new file is
    // readable by the user only; a file replaced keeps its permissions and group. On success the
    // document is at `path` and has no unsaved changes.
    Result<void, DocumentError> save(const QString &path = {});

    // Writes `bytes`, a version of the document's file that it read or wrote before (the one
    // kept for Revert to Saved), back over the file atomically, as the application's own: opened
    // again, it keeps the choices made for the file. Fails with a message that names the file.
    Result<void, QString> restoreFile(const QByteArray &bytes);
    // The SHA-256 digest of the bytes the document last read from or wrote to its file; empty
    // while it has none.
    QByteArray fileDigest() const;

    // Turns encryption of the whole file on or off, as the project settings' switch does, and
    // saves when the document has a file. Turning on reuses the project's secret when the
    // keychain has one and creates it otherwise; turning off removes the secret only once the
    // unencrypted file is written. On failure the option and the file stay as they were.
    Result<void, DocumentError> setFullEncryption(bool on);

    // "project.options.title" trimmed, when it is not blank: the window's title.
    std::optional<QString> displayTitle() const;

    void updateChangeCount(ChangeType change);
    bool isDocumentEdited() const;

    // Clears the project's temporary folder and message bus and drops the project. The shell
    // also empties its undo stack.
    void close();

signals:
    // Sent on the document's thread before the project is encoded for a save: open node panels
    // write their editors' text into their nodes.
    void saveTriggered();
    void documentEditedChanged(bool edited);

private:
    void setContent(std::shared_ptr<Project> project);

    mutable std::mutex m_mutex;
    std::shared_ptr<Project> m_content;
    QString m_filePath;
    std::optional<QString> m_providedSecret;
    std::optional<qint64> m_transientSignature;
    QByteArray m_fileDigest;
    int m_changeCount = 0;
};

} // namespace ulvo
