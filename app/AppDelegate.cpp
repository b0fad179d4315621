#include "app/AppDelegate.h"

#include "app/AppIdentity.h"
#include "app/AppResources.h"
#include "app/ContainerController.h"
#include "app/DocumentRecovery.h"
#include "app/DocumentSession.h"
#include "app/KeyPromptDialog.h"
#include "app/MainWindowController.h"
#include "app/NodeFamilies.h"
#include "app/PreferencesWindow.h"
#include "base/AppSupport.h"
#include "base/AtomicFile.h"
#include "base/WindowText.h"
#include "documents/ChosenPath.h"
#include "documents/DefaultSecretValueCipher.h"
#include "documents/DocumentSecrets.h"
#include "documents/SavedVersionStore.h"
#include "documents/SnippetStore.h"
#include "documents/UlvoDocument.h"
#include "documents/UlvoDocumentController.h"
#include "documents/ui/DocumentKeysPane.h"
#include "documents/ui/UlvoEditorSettingsController.h"
#include "documents/ui/UlvoGeneralSettingsController.h"
#include "documents/ui/UlvoNetworkingSettingsController.h"
#include "documents/ui/UlvoUserScriptsSettingsController.h"
#include "editor/HighlightServiceManager.h"
#include "editor/ui/CompletionPopup.h"
#include "graph/Notifications.h"
#include "graph/Project.h"
#include "graph/ProjectRunner.h"
#include "nodes/transform/TaskNode.h"
#include "output/docs/DocLinks.h"
#include "output/docs/DocResources.h"
#include "platform/markdown/MarkdownPresets.h"
#include "platform/theme/DesktopAppearance.h"
#include "platform/theme/NamedColors.h"
#include "platform/theme/NamedImages.h"
#include "records/DocumentPayload.h"
#include "records/GlobalSettings.h"
#include "records/SecureValueCipher.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLoggingCategory>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QThreadPool>
#include <QTimer>
#include <QUuid>

#include <cerrno>
#include <cstdio>
#include <exception>

namespace ulvo {

namespace {
const QString kRunCountKey = QStringLiteral("runCount");
const QString kRecentFilesKey = QStringLiteral("recentFiles");
const QString kKeychainProblemToldKey = QStringLiteral("keychainProblemTold");
constexpr int kMaxRecentFiles = 10;

// Whatever ends the program through an uncaught exception leaves no response bodies behind.
[[noreturn]] void terminateHandler()
{
    if (auto current = std::current_exception()) {
        try {
            std::rethrow_exception(current);
        } catch (const std::exception &error) {
            std::fprintf(stdout, "Uncaught exception: %s\n", error.what());
        } catch (...) {
            std::fprintf(stdout, "Uncaught exception\n");
        }
        std::fflush(stdout);
    }
    AppSupport::clearTemporaryDirectory();
    std::abort();
}

Q_LOGGING_CATEGORY(lcRecovery, "ulvo.recovery")

// An alert whose texts come from files (names, paths, reasons) shows them as they stand, never
// as markup. QMessageBox's own text format reaches only its main text, and its informative
// text's label exists only once that text is set: call this after setting both.
void showPlainText(QMessageBox &box)
{
    box.setTextFormat(Qt::PlainText);
    for (QLabel *label : box.findChildren<QLabel *>())
        label->setTextFormat(Qt::PlainText);
}

QString folderIn(const QString &name)
{
    return QDir(AppSupport::applicationSupportURL().toLocalFile()).filePath(name);
}
} // namespace

AppDelegate::AppDelegate(QString examplesFolder, QString bundledSnippets,
                         std::unique_ptr<ProjectKeyPrompt> keyPrompt, QObject *parent)
    : QObject(parent), m_examplesFolder(examplesFolder.isEmpty() ? AppResources::examplesFolder()
                                                                 : std::move(examplesFolder)),
      m_bundledSnippets(bundledSnippets.isEmpty() ? AppResources::snippetsFolder()
                                                  : std::move(bundledSnippets)),
      m_keyPrompt(keyPrompt ? std::move(keyPrompt) : std::make_unique<KeyPrompt>())
{}

AppDelegate::~AppDelegate()
{
    // The keychain's first answer continues on this object: it must not be on its way here
    // while the object goes.
    QThreadPool::globalInstance()->waitForDone(5000);
    delete m_recoveryOffer.data();
    // Each document gives its entry up as it goes; then the recovery folder goes.
    for (const auto &session : std::as_const(m_documents))
        delete session.data();
}

void AppDelegate::applicationDidFinishLaunching()
{
    // Asking the service anything starts it, so the first highlight does not wait for it.
    QThreadPool::globalInstance()->start([] {
        if (auto service = HighlightServiceManager::shared().service())
            service->runningOperations([](auto &&...) {});
    });
    std::set_terminate(terminateHandler);
    // What programs that ended without quitting (a crash, a kill) left in the temporary root; a
    // program running beside this one keeps its folder.
    AppSupport::clearTemporaryDirectory();
    registerNodeFamilies();
    CompletionPopup::install();
    SecureValueCipher::install(std::make_shared<DefaultSecretValueCipher>());
    // A document's preview goes to the project of the run that made it: the output may show it
    // after the run, with another window in front or running too.
    DocumentPayload::setCurrentProjectLookup(&ProjectRunner::projectIdOfThisThread);
    // Rendered markdown (documentation, the picker's descriptions, previews) takes its text size
    // from the settings, on whichever thread renders it.
    setSettingLookup(
        [](const QString &key) { return GlobalSettings::shared().options()->value(key); });
    // Named colours follow the desktop's light or dark preference, as the window does; themed
    // views draw again when it changes.
    const auto followDesktop = [] {
        NamedColors::setAppearance(DesktopAppearance::prefersDark()
                                       ? NamedColors::Appearance::Dark
                                       : NamedColors::Appearance::Light);
    };
    followDesktop();
    connect(&DesktopAppearance::shared(), &DesktopAppearance::changed, this, [followDesktop] {
        followDesktop();
        emit Notifications::shared().interfaceThemeChanged();
    });
    preferencesWindow();
    DocResources::setFolders(AppResources::docFolder(), m_examplesFolder);
    DocLinks::setExampleOpener([self = QPointer(this)](const QUrl &url) {
        if (self)
            self->openUrls({url});
    });

    bool firstLaunch = false;
    incrementRunCount(firstLaunch);
    if (firstLaunch)
        copyBundledSnippets();
    AppSupport::createDirectoryIfNeeded(
        QUrl::fromLocalFile(folderIn(QStringLiteral("javascript"))));

    // A data folder that cannot be written keeps no recovery state: the user was told so.
    if (AppSupport::keepsData()) {
        auto recovery = std::make_shared<DocumentRecovery>();
        if (const auto claimed = recovery->claim(); claimed)
            m_recovery = std::move(recovery);
        else
            qCWarning(lcRecovery).noquote()
                << QStringLiteral("Open documents cannot be kept for recovery: %1")
                       .arg(claimed.error());
    }

    QTimer::singleShot(0, this, [this, firstLaunch] {
        restoreDocuments();
        offerAutosavedDocuments();
        // Behind an offer of untitled documents, only once it is answered.
        if (!m_recoveryOffer)
            openUntitledIfNoDocuments();
        if (firstLaunch && !documents().isEmpty())
            documents().first()->window()->containerController()->showWelcome();
        // Only once the window is up: a keychain that is slow to answer must not keep it away.
        ensureDefaultSecret();
    });
}

void AppDelegate::applicationWillTerminate()
{
    AppSupport::clearTemporaryDirectory();
}

void AppDelegate::ensureDefaultSecret()
{
    defaultSecretInBackground(this, [this](const DocumentSecretResult &secret) {
        // Said once, not at every start; once the keychain serves again, a later failure is
        // news again.
        QSettings settings;
        if (secret.ok()) {
            settings.remove(kKeychainProblemToldKey);
            return;
        }
        if (settings.value(kKeychainProblemToldKey).toBool())
            return;
        settings.setValue(kKeychainProblemToldKey, true);
        emit startupProblem(
            tr("Secrets are kept for this session only"),
            tr("Ulvo could not use the desktop's keychain (%1). Secure values and project keys "
               "stay in memory until you quit; saving a project that needs a secret fails "
               "instead of writing it in the clear.")
                .arg(secret.message));
    });
}

int AppDelegate::runCount()
{
    return QSettings().value(kRunCountKey, 0).toInt();
}

void AppDelegate::incrementRunCount(bool &firstLaunch)
{
    QSettings settings;
    const int count = settings.value(kRunCountKey, 0).toInt();
    settings.setValue(kRunCountKey, count + 1);
    settings.sync();
    firstLaunch = count == 0;
}

void AppDelegate::copyBundledSnippets()
{
    const QDir source(m_bundledSnippets);
    if (!source.exists())
        return;
    const QString destination = folderIn(QStringLiteral("snippets"));
    AppSupport::createDirectoryIfNeeded(QUrl::fromLocalFile(destination));
    // Copied as the snippet store writes: private, and atomically over what is there.
    for (const QString &name : source.entryList(QDir::Files, QDir::Name)) {
        QFile bundled(source.filePath(name));
        if (!bundled.open(QIODevice::ReadOnly) || bundled.size() > SnippetStore::kMaximumFileBytes)
            return;
        if (!writeFileAtomically(QDir(destination).filePath(name), bundled.readAll(), 0600))
            return;
    }
}

QList<DocumentSession *> AppDelegate::documents() const
{
    QList<DocumentSession *> open;
    for (const auto &session : m_documents) {
        if (session)
            open.append(session);
    }
    return open;
}

QList<MainWindowController *> AppDelegate::windows() const
{
    QList<MainWindowController *> open;
    for (DocumentSession *session : documents()) {
        if (session->window())
            open.append(session->window());
    }
    return open;
}

DocumentSession *AppDelegate::addDocument(std::unique_ptr<UlvoDocument> document,
                                          const QString &recoveryEntry)
{
    auto *session = new DocumentSession(std::move(document), this);
    m_documents.append(session);
    if (m_recovery)
        session->keepForRecovery(m_recovery, recoveryEntry);
    connect(session, &DocumentSession::closed, session, &QObject::deleteLater);
    connect(session, &DocumentSession::savedTo, this, &AppDelegate::noteRecentFile);
    connect(session->window(), &MainWindowController::preferencesRequested, this,
            &AppDelegate::showPreferences);
    fillFileMenu(session);
    session->window()->show();
    session->restoreSplit();
    session->tellUnreadableSettings();
    return session;
}

DocumentSession *AppDelegate::openUntitled()
{
    return addDocument(std::make_unique<UlvoDocument>());
}

DocumentSession *AppDelegate::openFile(const QString &path)
{
    const QString canonical = QFileInfo(path).canonicalFilePath();
    for (DocumentSession *session : documents()) {
        if (!canonical.isEmpty() &&
            QFileInfo(session->document().filePath()).canonicalFilePath() == canonical) {
            session->window()->raise();
            session->window()->activateWindow();
            return session;
        }
    }
    UlvoDocumentController controller(*m_keyPrompt);
    auto opened = controller.makeDocument(QFileInfo(path).absoluteFilePath());
    if (!opened) {
        if (!isProjectIOError(opened.error(), ProjectIOError::Kind::DecryptionCanceled))
            showOpenFailure(path, opened.error());
        return nullptr;
    }
    noteRecentFile(path);
    return addDocument(std::move(opened).value());
}

void AppDelegate::showOpenFailure(const QString &path, const DocumentError &error)
{
    QMessageBox box(QMessageBox::Warning, tr("Ulvo"),
                    tr("The document “%1” could not be opened.").arg(QFileInfo(path).fileName()),
                    QMessageBox::Ok);
    box.setObjectName(QStringLiteral("openFailedAlert"));
    box.setInformativeText(documentErrorMessage(error));
    // The file's name and the reason (a node's label, say) come from the file.
    showPlainText(box);
    box.exec();
}

QStringList AppDelegate::recentFiles()
{
    return QSettings().value(kRecentFilesKey).toStringList();
}

void AppDelegate::clearRecentFiles()
{
    QSettings().remove(kRecentFilesKey);
}

void AppDelegate::noteRecentFile(const QString &path)
{
    QStringList files = recentFiles();
    const QString absolute = QFileInfo(path).absoluteFilePath();
    files.removeAll(absolute);
    files.prepend(absolute);
    QSettings().setValue(kRecentFilesKey, files.mid(0, kMaxRecentFiles));
}

void AppDelegate::fillFileMenu(DocumentSession *session)
{
    QMenu *menu = session->window()->fileMenu();
    menu->addAction(tr("New"), QKeySequence::New, this, [this] { openUntitled(); });
    menu->addAction(tr("Open…"), QKeySequence::Open, this, [this, session] {
        const QString path = QFileDialog::getOpenFileName(
            session->window(), tr("Open Project"), {},
            tr("Ulvo projects (*.%1)").arg(appidentity::kProjectExtension));
        if (!path.isEmpty())
            openFile(path);
    });
    QMenu *recent = menu->addMenu(tr("Open Recent"));
    recent->setObjectName(QStringLiteral("openRecentMenu"));
    connect(recent, &QMenu::aboutToShow, recent, [this, recent] {
        recent->clear();
        for (const QString &path : recentFiles()) {
            recent
                ->addAction(boundedWindowText(QFileInfo(path).fileName()), this,
                            [this, path] { openFile(path); })
                ->setToolTip(boundedWindowText(path));
        }
        recent->addSeparator();
        recent->addAction(tr("Clear Menu"), this, &AppDelegate::clearRecentFiles);
    });
    menu->addSeparator();
    menu->addAction(tr("Close"), QKeySequence::Close, session->window(), &QWidget::close);
    auto *save =
        menu->addAction(tr("Save"), QKeySequence::Save, session, [session] { session->save(); });
    save->setObjectName(QStringLiteral("saveMenuItem"));
    // Not QKeySequence::SaveAs: Qt binds that on some desktops only, and leaves it empty on
    // others and without a desktop theme.
    menu->addAction(tr("Save As…"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S), session,
                    [session] { session->saveAs(); })
        ->setObjectName(QStringLiteral("saveAsMenuItem"));
    auto *revert =
        menu->addAction(tr("Revert to Saved"), this, [this, session] { revertToSaved(session); });
    revert->setObjectName(QStringLiteral("revertMenuItem"));
    connect(menu, &QMenu::aboutToShow, revert,
            [session, revert] { revert->setEnabled(session->canRevertToSaved()); });
    menu->addSeparator();
    menu->addAction(tr("Quit"), QKeySequence::Quit, this, &AppDelegate::quit)
        ->setObjectName(QStringLiteral("quitMenuItem"));
}

void AppDelegate::quit()
{
    // A session's window that closes ends the session as its exit condition would, and the run
    // goes on; quitting ends it as Stop does instead, in every window about to close, before any
    // closes.
    for (QWidget *window : QApplication::topLevelWidgets()) {
        auto *document = qobject_cast<MainWindowController *>(window);
        if (document && document->containerController()->isPaused())
            document->containerController()->cancelRun();
    }
    QApplication::closeAllWindows();
}

PreferencesWindow *AppDelegate::preferencesWindow()
{
    if (m_preferencesWindow)
        return m_preferencesWindow.get();
    m_preferencesWindow = std::make_unique<PreferencesWindow>();
    PreferencesWindow &window = *m_preferencesWindow;
    const auto icon = [](const char *name) {
        return QIcon(QPixmap::fromImage(NamedImages::image(QString::fromLatin1(name))));
    };
    window.addPane(UlvoGeneralSettingsController::title(),
                   icon(UlvoGeneralSettingsController::iconName),
                   [] { return new UlvoGeneralSettingsController; });
    window.addPane(UlvoNetworkingSettingsController::title(),
                   icon(UlvoNetworkingSettingsController::iconName),
                   [] { return new UlvoNetworkingSettingsController; });
    window.addPane(UlvoEditorSettingsController::title(),
                   icon(UlvoEditorSettingsController::iconName),
                   [] { return new UlvoEditorSettingsController; });
    window.addPane(UlvoUserScriptsSettingsController::title(),
                   icon(UlvoUserScriptsSettingsController::iconName), [] {
                       return new UlvoUserScriptsSettingsController(
                           folderIn(QStringLiteral("javascript")), TaskNode::scriptsFolder());
                   });
    window.addPane(DocumentKeysPane::title(), icon("keys-tab"),
                   [] { return new DocumentKeysPane; });
    return &window;
}

void AppDelegate::showPreferences()
{
    preferencesWindow()->showWindow();
}

void AppDelegate::revertToSaved(DocumentSession *session)
{
    if (!session->revertToSaved())
        return;
    const QString path = session->document().filePath();
    const std::optional<QString> key = session->document().providedSecret();
    session->window()->close();
    // The file was just written from the kept version: it opens with the key it was opened with.
    auto reopened = UlvoDocument::open(path, key);
    if (!reopened) {
        showOpenFailure(path, reopened.error());
        return;
    }
    addDocument(std::move(reopened).value());
}

void AppDelegate::offerAutosavedDocuments()
{
    QStringList open;
    for (DocumentSession *session : documents())
        open.append(QFileInfo(session->document().filePath()).absoluteFilePath());
    SavedVersionStore versions;
    for (const QString &path : versions.documents()) {
        // Open again already, it keeps its saved version for Revert to Saved.
        if (open.contains(QFileInfo(path).absoluteFilePath()))
            continue;
        QFile file(path);
        // A file gone or unreadable has nothing newer to offer; its saved version stays.
        if (!file.open(QIODevice::ReadOnly))
            continue;
        if (file.readAll() == versions.saved(path)) {
            versions.remove(path);
            continue;
        }
        QMessageBox box(
            QMessageBox::Information, tr("Ulvo"),
            tr("Ulvo did not quit normally while “%1” was open.").arg(QFileInfo(path).fileName()),
            QMessageBox::NoButton);
        box.setObjectName(QStringLiteral("autosavedDocumentAlert"));
        box.setInformativeText(
            tr("Changes made after you last saved it were saved automatically. Open them to go "
               "on working, or use File ▸ Revert to Saved to go back to the version you saved."));
        QPushButton *open = box.addButton(tr("Open Autosaved Version"), QMessageBox::AcceptRole);
        open->setObjectName(QStringLiteral("openAutosavedButton"));
        box.addButton(tr("Not Now"), QMessageBox::RejectRole);
        box.exec();
        if (box.clickedButton() == open)
            openFile(path);
    }
}

void AppDelegate::restoreDocuments()
{
    if (!m_recovery)
        return;
    const DocumentRecovery::Adoption adoption = m_recovery->adoptLeftBehind();
    QStringList setAside = adoption.setAside;
    QList<DocumentRecovery::Entry> untitled;
    for (const DocumentRecovery::Entry &entry : adoption.entries) {
        if (!entry.filePath.isEmpty()) {
            // A file that cannot be opened is said to be so; the reopened document keeps an
            // entry of its own.
            openFile(entry.filePath);
            m_recovery->remove(entry.id);
            continue;
        }
        const posix::FileContent state = m_recovery->state(entry.id);
        if (state.ok()) {
            untitled.append(entry);
        } else if (state.error == ENOENT) {
            // An untitled document that was never edited has nothing to bring back.
            m_recovery->remove(entry.id);
        } else {
            // There but unreadable (permissions, an I/O error, no descriptor left): it may be
            // the only copy of the work, so it is kept where the user is told to look.
            qCWarning(lcRecovery).noquote()
                << QStringLiteral("A kept untitled document could not be read: %1")
                       .arg(posix::errorText(state.error));
            const Result<QString, int> moved = m_recovery->setAside(entry.id);
            if (moved && !setAside.contains(moved.value()))
                setAside.append(moved.value());
        }
    }
    if (!untitled.isEmpty())
        offerUntitled(untitled, setAside);
    else if (!setAside.isEmpty())
        tellSetAside(setAside);
}

namespace {
QString untitledName(const DocumentRecovery::Entry &entry)
{
    if (!entry.displayName.isEmpty())
        return entry.displayName;
    return entry.untitledName.isEmpty() ? AppDelegate::tr("Untitled") : entry.untitledName;
}

// Where what could not be read was put, in words.
QString setAsideText(const QStringList &folders)
{
    QStringList quoted;
    for (const QString &folder : folders)
        quoted.append(QStringLiteral("“%1”").arg(QDir::toNativeSeparators(folder)));
    return AppDelegate::tr("Some of what Ulvo kept to bring your documents back could not be "
                           "read. Nothing was deleted: it is in %1.")
        .arg(quoted.join(AppDelegate::tr(" and ")));
}
} // namespace

void AppDelegate::tellSetAside(const QStringList &folders)
{
    auto *box = new QMessageBox(QMessageBox::Warning, tr("Ulvo"),
                                tr("Ulvo did not quit normally the last time."), QMessageBox::Ok);
    box->setObjectName(QStringLiteral("recoverSetAsideAlert"));
    box->setInformativeText(setAsideText(folders));
    showPlainText(*box);
    // So the folder's path can be copied.
    box->setTextInteractionFlags(Qt::TextSelectableByMouse);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->show();
}

void AppDelegate::offerUntitled(const QList<DocumentRecovery::Entry> &entries,
                                const QStringList &setAside)
{
    QStringList names;
    for (const DocumentRecovery::Entry &entry : entries)
        names.append(QStringLiteral("“%1”").arg(untitledName(entry)));
    auto *box = new QMessageBox(
        QMessageBox::Information, tr("Ulvo"),
        entries.size() == 1
            ? tr("Ulvo did not quit normally while the unsaved document %1 was open.")
                  .arg(names.first())
            : tr("Ulvo did not quit normally while %1 unsaved documents were open: %2.")
                  .arg(entries.size())
                  .arg(names.join(QStringLiteral(", "))),
        QMessageBox::NoButton);
    box->setObjectName(QStringLiteral("recoverDocumentsAlert"));
    QString details =
        entries.size() == 1
            ? tr("Reopen it to go on working. Not Now keeps it for the next start; Discard "
                 "deletes it.")
            : tr("Reopen them to go on working. Not Now keeps them for the next start; Discard "
                 "deletes them.");
    if (!setAside.isEmpty())
        details += QStringLiteral("\n\n") + setAsideText(setAside);
    box->setInformativeText(details);
    // The names come from files.
    showPlainText(*box);
    box->setTextInteractionFlags(Qt::TextSelectableByMouse);
    QPushButton *reopen = box->addButton(tr("Reopen"), QMessageBox::AcceptRole);
    reopen->setObjectName(QStringLiteral("reopenButton"));
    box->addButton(tr("Not Now"), QMessageBox::RejectRole)
        ->setObjectName(QStringLiteral("notNowButton"));
    QPushButton *discard = box->addButton(tr("Discard"), QMessageBox::DestructiveRole);
    discard->setObjectName(QStringLiteral("discardButton"));
    box->setDefaultButton(reopen);
    box->setAttribute(Qt::WA_DeleteOnClose);
    // It does not wait: the project files reopened meanwhile are already usable behind it.
    box->setWindowModality(Qt::ApplicationModal);
    connect(box, &QMessageBox::finished, this, [this, box, reopen, discard, entries] {
        if (box->clickedButton() == reopen) {
            reopenUntitled(entries);
        } else if (box->clickedButton() == discard && m_recovery) {
            for (const DocumentRecovery::Entry &entry : entries)
                m_recovery->remove(entry.id);
        }
        openUntitledIfNoDocuments();
    });
    m_recoveryOffer = box;
    box->show();
}

void AppDelegate::reopenUntitled(const QList<DocumentRecovery::Entry> &entries)
{
    if (!m_recovery)
        return;
    QStringList failures;
    // Failures whose state is gone: nothing of them is left to offer at the next start.
    qsizetype gone = 0;
    for (const DocumentRecovery::Entry &entry : entries) {
        const posix::FileContent state = m_recovery->state(entry.id);
        if (state.error == ENOENT) {
            m_recovery->remove(entry.id);
            ++gone;
        }
        auto document = std::make_unique<UlvoDocument>();
        auto read = state.ok()
                        ? document->readFromData(state.bytes)
                        : Result<void, DocumentError>(DocumentError(FileError(
                              FileError::Kind::BadData,
                              state.error == ENOENT ? tr("Its kept state is gone.")
                                                    : tr("Its kept state could not be read (%1).")
                                                          .arg(posix::errorText(state.error)))));
        if (!read || !document->content()) {
            failures.append(
                QStringLiteral("“%1”: %2")
                    .arg(untitledName(entry),
                         read ? tr("It holds no project.") : documentErrorMessage(read.error())));
            continue;
        }
        // Files chosen in the document were bound to the project that is gone; they hold in this
        // one only when the state is the one this application wrote.
        if (const std::optional<QByteArray> voucher = m_recovery->voucher(entry.id))
            (void)ChosenPath::adoptVouchedUntitled(*document->content(), state.bytes, *voucher);
        // Work nobody saved: closing it asks.
        document->updateChangeCount(UlvoDocument::ChangeType::done);
        DocumentSession *session = addDocument(std::move(document), entry.id);
        if (!entry.untitledName.isEmpty())
            session->setUntitledName(entry.untitledName);
    }
    if (failures.isEmpty())
        return;
    const bool one = failures.size() == 1;
    auto *box = new QMessageBox(QMessageBox::Warning, tr("Ulvo"),
                                one ? tr("A document could not be reopened.")
                                    : tr("Some documents could not be reopened."),
                                QMessageBox::Ok);
    box->setObjectName(QStringLiteral("recoverFailedAlert"));
    const QString fate =
        gone == 0 ? (one ? tr("It is kept and offered again at the next start.")
                         : tr("They are kept and offered again at the next start."))
        : gone == failures.size()
            ? (one ? tr("It is gone and cannot be offered again.")
                   : tr("They are gone and cannot be offered again."))
            : tr("Those whose kept state is gone cannot be offered again; the others are kept "
                 "and offered again at the next start.");
    box->setInformativeText(failures.join(QLatin1Char('\n')) + QStringLiteral("\n\n") + fate);
    showPlainText(*box);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->show();
}

void AppDelegate::openUntitledIfNoDocuments()
{
    if (documents().isEmpty())
        openUntitled();
}

void AppDelegate::openArguments(const QStringList &arguments)
{
    QList<QUrl> links;
    for (const QString &argument : arguments) {
        const QUrl url(argument);
        if (url.scheme() == QLatin1String("ulvo"))
            links.append(url);
        else
            openFile(argument);
    }
    if (!links.isEmpty())
        openUrls(links);
}

void AppDelegate::openUrls(const QList<QUrl> &urls)
{
    if (urls.isEmpty())
        return;
    const QUrl &url = urls.first();
    if (url.host() != QLatin1String("example"))
        return;
    const auto file = AppResources::exampleFileForUrl(url, m_examplesFolder);
    if (!file)
        return;
    QFile input(*file);
    if (!input.open(QIODevice::ReadOnly) || input.size() > DocResources::maximumExampleSize)
        return;
    const QByteArray bytes = input.read(DocResources::maximumExampleSize + 1);
    if (bytes.size() > DocResources::maximumExampleSize)
        return;
    auto document = std::make_unique<UlvoDocument>();
    if (!document->readFromData(bytes) || !document->content())
        return;
    // A copy is a new document: it must not share the example's temporary folder or key.
    document->content()->setId(QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper());
    addDocument(std::move(document))->setUntitledName(QFileInfo(*file).completeBaseName());
}

} // namespace ulvo
