#include "app/AppDelegate.h"

#include "app/AppResources.h"
#include "app/MainWindowController.h"
#include "core/AppSupport.h"
#include "core/Project.h"
#include "core/SecureValueCipher.h"
#include "documents/DefaultSecretValueCipher.h"
#include "documents/DocumentSecrets.h"
#include "documents/ProjectFileEntry.h"
#include "documents/UlvoDocumentFormat.h"
#include "editor/HighlightServiceManager.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QSettings>
#include <QThreadPool>
#include <QTimer>
#include <QUndoStack>
#include <QUuid>

#include <cstdio>
#include <exception>

namespace ulvo {

namespace {
const QString kRunCountKey = QStringLiteral("runCount");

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

QString folderIn(const QString &name)
{
    return QDir(AppSupport::applicationSupportURL().toLocalFile()).filePath(name);
}
} // namespace

AppDelegate::AppDelegate(QString examplesFolder, QString bundledSnippets, QObject *parent)
    : QObject(parent), m_examplesFolder(examplesFolder.isEmpty() ? AppResources::examplesFolder()
                                                                 : std::move(examplesFolder)),
      m_bundledSnippets(bundledSnippets.isEmpty() ? AppResources::snippetsFolder()
                                                  : std::move(bundledSnippets))
{}

AppDelegate::~AppDelegate()
{
    for (const auto &window : std::as_const(m_windows))
        delete window.data();
}

void AppDelegate::applicationDidFinishLaunching()
{
    // Asking the service anything starts it, so the first highlight does not wait for it.
    QThreadPool::globalInstance()->start([] {
        if (auto service = HighlightServiceManager::shared().service())
            service->runningOperations([](auto &&...) {});
    });
    std::set_terminate(terminateHandler);
    SecureValueCipher::install(std::make_shared<DefaultSecretValueCipher>());
    ensureDefaultSecret();

    bool firstLaunch = false;
    incrementRunCount(firstLaunch);
    if (firstLaunch)
        copyBundledSnippets();
    AppSupport::createDirectoryIfNeeded(
        QUrl::fromLocalFile(folderIn(QStringLiteral("javascript"))));

    QTimer::singleShot(0, this, &AppDelegate::openUntitledIfNoDocuments);
}

void AppDelegate::applicationWillTerminate()
{
    AppSupport::clearTemporaryDirectory();
}

void AppDelegate::ensureDefaultSecret()
{
    auto secret = documentSecret(QString::fromLatin1(documentsecrets::kDefaultId));
    if (secret.notFound()) {
        secret = createDocumentSecret(QString::fromLatin1(documentsecrets::kDefaultId),
                                      documentsecrets::defaultSecretComment());
    }
    if (!secret.ok()) {
        emit startupProblem(
            tr("Secrets are kept for this session only"),
            tr("Ulvo could not use the desktop's keychain (%1). Secure values and project keys "
               "stay in memory until you quit; saving a project that needs a secret fails "
               "instead of writing it in the clear.")
                .arg(secret.message));
    }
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
    for (const QString &name : source.entryList(QDir::Files, QDir::Name)) {
        const QString target = QDir(destination).filePath(name);
        if (QFile::exists(target) && !QFile::remove(target))
            return;
        if (!QFile::copy(source.filePath(name), target))
            return;
    }
}

QList<MainWindowController *> AppDelegate::windows() const
{
    QList<MainWindowController *> open;
    for (const auto &window : m_windows) {
        if (window)
            open.append(window);
    }
    return open;
}

MainWindowController *AppDelegate::addWindow(MainWindowController *window)
{
    window->setAttribute(Qt::WA_DeleteOnClose);
    fillFileMenu(window);
    m_windows.append(window);
    window->show();
    return window;
}

MainWindowController *AppDelegate::openUntitled()
{
    return openProject(std::make_shared<Project>());
}

MainWindowController *AppDelegate::openProject(const std::shared_ptr<Project> &project)
{
    auto *undoStack = new QUndoStack;
    auto *window = new MainWindowController(project, undoStack);
    undoStack->setParent(window);
    return addWindow(window);
}

void AppDelegate::fillFileMenu(MainWindowController *window)
{
    QMenu *menu = window->fileMenu();
    menu->addAction(tr("New"), QKeySequence::New, this, [this] { openUntitled(); });
    menu->addSeparator();
    menu->addAction(tr("Close"), QKeySequence::Close, window, &QWidget::close);
    menu->addAction(tr("Quit"), QKeySequence::Quit, qApp, &QApplication::closeAllWindows);
}

void AppDelegate::openUntitledIfNoDocuments()
{
    if (windows().isEmpty())
        openUntitled();
}

void AppDelegate::openArguments(const QStringList &arguments)
{
    QList<QUrl> links;
    for (const QString &argument : arguments) {
        const QUrl url(argument);
        if (url.scheme() == QLatin1String("ulvo"))
            links.append(url);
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
    if (!input.open(QIODevice::ReadOnly))
        return;
    const auto container = UlvoDocumentFormat::decodeContainer(input.readAll(), std::nullopt);
    if (!container || !container.value().data)
        return;
    auto project = makeProject(*container.value().data);
    // A copy is a new document: it must not share the example's temporary folder or key.
    project->setId(QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper());
    auto *window = openProject(project);
    window->setWindowTitle(QFileInfo(*file).completeBaseName());
}

} // namespace ulvo
