#pragma once

#include "app/DocumentRecovery.h"
#include "documents/UlvoDocumentController.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QWidget>

#include <memory>

namespace ulvo {

class DocumentSession;
class MainWindowController;
class PreferencesWindow;
class UlvoDocument;

// The application: the start-up sequence, the document windows, the `ulvo` URL scheme and the
// clean-up at quit. Main thread only.
class AppDelegate : public QObject
{
    Q_OBJECT

public:
    // `examplesFolder` and `bundledSnippets` are the shipped resources (AppResources by default);
    // `keyPrompt` asks for the keys of encrypted projects (the key alert by default).
    explicit AppDelegate(QString examplesFolder = {}, QString bundledSnippets = {},
                         std::unique_ptr<ProjectKeyPrompt> keyPrompt = {},
                         QObject *parent = nullptr);
    ~AppDelegate() override;

    // The start-up sequence: starts the highlighter service in the background, installs the
    // terminate handler, removes the temporary folders of programs that have ended, installs the
    // cipher of secure values and the lookup that gives documents made by a run that run's
    // project for their previews, counts the launch, copies the bundled snippets on the first
    // one, creates the user scripts folder and, once the event loop runs, opens an untitled
    // document when no document is open and then makes sure the default secret exists, on a
    // worker thread (a keychain that cannot hold it, or does not answer in time, is reported when
    // that is known, and only once until the keychain serves again).
    void applicationDidFinishLaunching();
    // Removes this program's temporary files, and the folders of programs that have ended; those
    // of programs still running stay theirs.
    void applicationWillTerminate();

    // Command-line arguments and hand-overs from later starts: files open, `ulvo:` links are
    // handled (only the first link of a batch, as the platform delivers them).
    void openArguments(const QStringList &arguments);
    // `ulvo://example/?id=<name>` opens a copy of a bundled example as a new untitled document;
    // `ulvo://docs/...` is followed by the documentation viewer, not here; anything else does
    // nothing.
    void openUrls(const QList<QUrl> &urls);

    // The number of launches so far, from the user's defaults.
    static int runCount();

    QList<DocumentSession *> documents() const;
    QList<MainWindowController *> windows() const;
    DocumentSession *openUntitled();
    // Opens a project file, asking for its key when needed; a file already open only comes to
    // the front. Failures other than a cancelled key prompt are shown in an alert.
    DocumentSession *openFile(const QString &path);

    // Asks, for every document whose saved version was left behind by a session that did not
    // end cleanly and whose file has changed since, whether to open the autosaved changes (a
    // document open by then is not asked about). Start-up does it once the event loop runs.
    void offerAutosavedDocuments();
    // After an instance that did not end cleanly (a crash, a kill, a power cut): opens again the
    // project files it had open and offers its untitled documents back, in an alert that does
    // not block ("recoverDocumentsAlert": Reopen, Not Now, Discard). Not Now keeps them for the
    // next start. What it kept and nobody can read is set aside, and the offer (or an alert of
    // its own, "recoverSetAsideAlert") says where. Start-up does it once the event loop runs, when
    // it could claim a folder for the documents it keeps (`recovery()`).
    void restoreDocuments();
    // The store of this instance's open documents; null until start-up claims it, or when it
    // could not.
    DocumentRecovery *recovery() const { return m_recovery.get(); }
    // File ▸ Revert to Saved: once the user confirms, the document's window closes and the file,
    // back at the version last opened or saved, opens again.
    void revertToSaved(DocumentSession *session);

    // File ▸ Quit: stops the runs that wait for a session window, then closes every window (each
    // document may still ask to save, or keep the application running when told to cancel).
    void quit();

    // The one preferences window (General, Networking, Editor, User Scripts), made at start-up
    // or when first asked for; Edit ▸ Preferences… of every window shows it.
    PreferencesWindow *preferencesWindow();
    void showPreferences();

    // The files opened or saved last, most recent first.
    static QStringList recentFiles();
    static void clearRecentFiles();

signals:
    // A problem the user must hear of once (the keychain cannot keep secrets).
    void startupProblem(const QString &title, const QString &text);

private:
    void incrementRunCount(bool &firstLaunch);
    void copyBundledSnippets();
    void ensureDefaultSecret();
    void openUntitledIfNoDocuments();
    DocumentSession *addDocument(std::unique_ptr<UlvoDocument> document,
                                 const QString &recoveryEntry = {});
    void offerUntitled(const QList<DocumentRecovery::Entry> &entries, const QStringList &setAside);
    void tellSetAside(const QStringList &folders);
    void reopenUntitled(const QList<DocumentRecovery::Entry> &entries);
    void fillFileMenu(DocumentSession *session);
    static void showOpenFailure(const QString &path, const DocumentError &error);
    static void noteRecentFile(const QString &path);

    QString m_examplesFolder;
    QString m_bundledSnippets;
    std::unique_ptr<ProjectKeyPrompt> m_keyPrompt;
    QList<QPointer<DocumentSession>> m_documents;
    std::unique_ptr<PreferencesWindow> m_preferencesWindow;
    std::shared_ptr<DocumentRecovery> m_recovery;
    // The offer of untitled documents while it waits for an answer.
    QPointer<QWidget> m_recoveryOffer;
};

} // namespace ulvo
