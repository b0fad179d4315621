#pragma once

#include "app/DocumentRecovery.h"
#include "documents/SavedVersionStore.h"
#include "documents/UlvoDocument.h"

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QUndoStack>

#include <memory>

namespace ulvo {

class MainWindowController;

// One open document of the application: the headless document (project, key, file, change
// count), its undo stack and its window, which it builds and which dies with it. It saves on
// request and, for a document that has a file, autosaves in place a moment after every change;
// an untitled document with changes asks before it closes. Saving writes atomically, so a failed
// save keeps both the old file and the edits, and says so: an explicit save in an alert, an
// autosave once in the window, after which autosaving waits until the user saves or a quiet
// retry succeeds.
//
// Autosave overwrites the file, so the version the user last opened or saved explicitly is kept
// in a `SavedVersionStore` until the document closes cleanly: Revert to Saved goes back to it,
// and one left behind tells the next start that changes were autosaved before a crash. The
// window's split between canvas and tab pane is remembered per project.
//
// Given a `DocumentRecovery`, the session keeps an entry there while it is open: the document's
// file, or for an untitled document its state, written a moment after each change as a save
// would write it, so the next start after a crash can bring it back. Main thread only.
class DocumentSession : public QObject
{
    Q_OBJECT

public:
    // How long after the last change an autosave writes the document's file (each change
    // starts the wait again).
    static constexpr int kAutosaveDelayMs = 10000;
    // How often a failed autosave is tried again, without a word, to find its cause gone.
    static constexpr int kAutosaveRetryMs = 60000;

    explicit DocumentSession(std::unique_ptr<UlvoDocument> document, QObject *parent = nullptr);
    ~DocumentSession() override;

    UlvoDocument &document() const { return *m_document; }
    MainWindowController *window() const { return m_window; }
    QUndoStack &undoStack() { return m_undoStack; }

    // Saves to the document's file, or asks where for an untitled document. False when nothing
    // was written (cancelled, or failed: then the user has been told why).
    bool save();
    bool saveAs(const QString &path = {});
    // Writes a document with a file and unsaved changes, without asking; a failure is shown in
    // the window, never in an alert.
    void autosave();
    bool autosaveFailed() const { return m_autosaveFailed; }
    // Whether the window may close: an untitled document with changes asks to save them; a
    // document with a file saves its changes first, and asks like an untitled one when they
    // cannot be written (a secure value without a keychain, a full disk).
    bool shouldClose();

    // Keeps the document in `recovery` until it closes, under `entryId` (a new entry when
    // empty; an entry brought back after a crash keeps its own). An untitled document with
    // content has its state written at once.
    void keepForRecovery(std::shared_ptr<DocumentRecovery> recovery, const QString &entryId = {});
    const QString &recoveryEntryId() const { return m_recoveryEntry.id; }

    // Names, in an alert over the shown window that does not wait, the nodes whose stored
    // settings could not be read: they opened with their defaults, and the file keeps what it
    // held for them until they are changed (makeFileEntry). Nothing when there are none.
    void tellUnreadableSettings();

    // Whether a version to revert to is kept for the document's file.
    bool canRevertToSaved() const;
    // After the user confirms, writes the kept version back over the file and lets the window
    // close without saving; the caller opens the file again. False when nothing was reverted.
    bool revertToSaved();

    // Puts the split between canvas and tab pane where it was when the project's window last
    // closed; call once the window is shown.
    void restoreSplit();

    // The title the window shows: the project's title option, else the file's name, else the
    // name an untitled document was given (an example's), else "Untitled". A title or name from
    // a file may be of any length and the name goes to the window system: it is bounded
    // (boundedWindowText).
    QString displayName() const;
    void setUntitledName(const QString &name);

signals:
    void savedTo(const QString &path);
    void closed();

private:
    // A save before closing says nothing when it fails: the question to save follows.
    enum class SaveKind { explicitSave, autosave, beforeClose };

    void documentChanged();
    void updateTitle();
    bool write(const QString &path, SaveKind kind);
    // Asks whether to save the changes before closing; `problem` says why they are not saved.
    bool askToSave(const QString &problem);
    void recordForRecovery();
    void keepRecoveryState();
    // Stores what the inspector's panel keeps back (typing not yet paused) into the project.
    void commitShownPanel();
    void rememberSplit();
    QString splitKey() const;

    std::unique_ptr<UlvoDocument> m_document;
    QUndoStack m_undoStack;
    QPointer<MainWindowController> m_window;
    QTimer m_autosaveTimer;
    QTimer m_autosaveRetryTimer;
    SavedVersionStore m_versions;
    QString m_untitledName;
    bool m_autosaveFailed = false;
    bool m_discardOnClose = false;
    std::shared_ptr<DocumentRecovery> m_recovery;
    DocumentRecovery::Entry m_recoveryEntry;
    bool m_recoveryFailed = false;
    // Why the last save before closing failed.
    QString m_closeSaveProblem;
};

} // namespace ulvo
