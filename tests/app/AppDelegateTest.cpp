#include "PrivateProgram.h"
#include "SessionTestSupport.h"

#include "app/AppDelegate.h"
#include "app/AppResources.h"
#include "app/ContainerController.h"
#include "app/DocumentSession.h"
#include "app/MainWindowController.h"
#include "app/ShellViews.h"
#include "app/TabContainerController.h"
#include "base/AppSupport.h"
#include "documents/UlvoDocumentFormat.h"
#include "graph/Project.h"
#include "output/docs/DocResources.h"
#include "output/docs/DocumentableDocController.h"
#include "platform/theme/NamedColors.h"
#include "records/ClientOptions.h"
#include "records/GlobalSettings.h"
#include "records/OptionHolder.h"
#include "records/UlvoRequest.h"
#include "tests/support/ScreenGrab.h"
#include "tests/support/TestHttpServer.h"
#include "tests/support/WaitTimeout.h"
#include "transfer/CurlRunner.h"
#include "transfer/QvCurlResponse.h"
#include "transfer/TransferPlan.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QMessageBox>
#include <QPalette>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBrowser>
#include <QTextCursor>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <csignal>

namespace ulvo::test {
namespace {

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

class AppDelegateTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(resources.isValid());
        QDir(resources.path()).mkpath(QStringLiteral("examples"));
        QDir(resources.path()).mkpath(QStringLiteral("snippets"));
        examples = resources.filePath(QStringLiteral("examples"));
        snippets = resources.filePath(QStringLiteral("snippets"));
    }

    QTemporaryDir resources;
    QString examples;
    QString snippets;
};

TEST_F(AppDelegateTest, StartUpCountsLaunchesAndPreparesPrivateFolders)
{
    writeFile(QDir(snippets).filePath(QStringLiteral("a.snp")), "bundled");
    const QString userSnippets = QDir(AppSupport::applicationSupportURL().toLocalFile())
                                     .filePath(QStringLiteral("snippets"));
    QDir(userSnippets).removeRecursively();
    // Only this test launches: it alone counts launches, even beside others running at once.
    QSettings().remove(QStringLiteral("runCount"));
    QSettings().remove(QStringLiteral("keychainProblemTold"));

    {
        AppDelegate delegate(examples, snippets);
        // These tests have no Secret Service: start-up says so, once, after the window is up.
        QStringList problems;
        QObject::connect(&delegate, &AppDelegate::startupProblem,
                         [&problems, &delegate](const QString &title, const QString &) {
                             problems << title;
                             EXPECT_EQ(delegate.windows().size(), 1)
                                 << "reported before the window was up";
                         });
        delegate.applicationDidFinishLaunching();
        EXPECT_EQ(AppDelegate::runCount(), 1);
        QTRY_COMPARE(delegate.windows().size(), 1);
        QTRY_COMPARE(problems,
                     QStringList{QStringLiteral("Secrets are kept for this session only")});
    }
    const QString data = AppSupport::applicationSupportURL().toLocalFile();
    for (const QString &folder : {data, QDir(data).filePath(QStringLiteral("javascript"))}) {
        SCOPED_TRACE(folder.toStdString());
        const QFileInfo info(folder);
        EXPECT_TRUE(info.isDir());
        EXPECT_EQ(info.permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup |
                                        QFile::WriteOther | QFile::ExeGroup | QFile::ExeOther),
                  QFile::Permissions());
    }
    const QFileInfo copied(QDir(userSnippets).filePath(QStringLiteral("a.snp")));
    EXPECT_TRUE(copied.exists());
    EXPECT_EQ(copied.permissions() &
                  (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther),
              QFile::Permissions())
        << "a user's snippet is private";

    // The second launch copies nothing, and says nothing it said before.
    QFile::remove(QDir(userSnippets).filePath(QStringLiteral("a.snp")));
    {
        AppDelegate delegate(examples, snippets);
        QStringList problems;
        QObject::connect(&delegate, &AppDelegate::startupProblem,
                         [&problems](const QString &title, const QString &) { problems << title; });
        delegate.applicationDidFinishLaunching();
        EXPECT_EQ(AppDelegate::runCount(), 2);
        QTRY_COMPARE(delegate.windows().size(), 1);
        // The keychain is asked on the global pool once the window is up; its answer then
        // reaches this thread as a posted event.
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::sendPostedEvents();
        EXPECT_TRUE(problems.isEmpty()) << problems.join(' ').toStdString();
    }
    EXPECT_FALSE(QFile::exists(QDir(userSnippets).filePath(QStringLiteral("a.snp"))));
}

// A data folder that cannot be written keeps no recovery state, as the user is told at start:
// start-up claims no folder there, and the documents it opens keep no entries.
TEST_F(AppDelegateTest, StartUpKeepsNoRecoveryStateWhileTheDataFolderKeepsNothing)
{
    // A data folder of this test's own: the suite's is shared with tests running beside this one,
    // whose instances claim recovery folders there.
    QTemporaryDir data;
    ASSERT_TRUE(data.isValid());
    struct OwnDataFolder
    {
        explicit OwnDataFolder(const QString &path) : shared(qgetenv("XDG_DATA_HOME"))
        {
            qputenv("XDG_DATA_HOME", QFile::encodeName(path));
        }
        ~OwnDataFolder() { qputenv("XDG_DATA_HOME", shared); }
        QByteArray shared;
    } ownDataFolder(data.path());
    const QString root = DocumentRecovery::defaultRoot();
    struct KeepingNothing
    {
        KeepingNothing() { AppSupport::setKeepsData(false); }
        ~KeepingNothing() { AppSupport::setKeepsData(true); }
    } keepingNothing;
    AppDelegate delegate(examples, snippets);
    delegate.applicationDidFinishLaunching();
    QTRY_COMPARE(delegate.windows().size(), 1);
    EXPECT_EQ(delegate.recovery(), nullptr);
    EXPECT_FALSE(QFileInfo::exists(root));
}

TEST_F(AppDelegateTest, ExampleLinksOpenOnlyListedExamples)
{
    writeFile(AppResources::exampleProjectPath(QStringLiteral("weather"), examples),
              projectFileBytes(QString()));
    writeFile(resources.filePath(QStringLiteral("outside.ulvo")),
              projectFileBytes(QStringLiteral("Outside")));
    QFile::link(resources.filePath(QStringLiteral("outside.ulvo")),
                AppResources::exampleProjectPath(QStringLiteral("escape"), examples));

    struct Row
    {
        const char *link;
        bool opens;
    };
    const Row rows[] = {
        {"ulvo://example/?id=weather", true},     {"ulvo://example/?id=weather&id=other", true},
        {"ulvo://example/?id=../outside", false}, {"ulvo://example/?id=..%2Foutside", false},
        {"ulvo://example/?id=unknown", false},    {"ulvo://example/?id=escape", false},
        {"ulvo://example/?name=weather", false},  {"ulvo://example/?id=", false},
        {"ulvo://docs/nodes/request", false},     {"ulvo://other/?id=weather", false},
        {"https://example/?id=weather", false},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.link);
        AppDelegate delegate(examples, snippets);
        delegate.openUrls({QUrl(QString::fromLatin1(row.link))});
        ASSERT_EQ(delegate.windows().size(), row.opens ? 1 : 0);
        if (row.opens) {
            // An untitled copy, named after the example.
            EXPECT_EQ(delegate.windows().first()->windowTitle(), QStringLiteral("weather[*]"));
            EXPECT_TRUE(delegate.documents().first()->document().filePath().isEmpty());
        }
    }

    // Only the first of several links is handled.
    AppDelegate delegate(examples, snippets);
    delegate.openUrls({QUrl(QStringLiteral("ulvo://other/")),
                       QUrl(QStringLiteral("ulvo://example/?id=weather"))});
    EXPECT_TRUE(delegate.windows().isEmpty());
}

// The start-up installs what rendered markdown reads its text size from: an open documentation
// page renders again at the size the settings give, its prose included.
TEST_F(AppDelegateTest, AnOpenDocumentationPageFollowsTheTextSize)
{
    const std::optional<QByteArray> before =
        GlobalSettings::shared().options()->value(globaloptions::kFontSize);
    AppDelegate delegate(examples, snippets);
    delegate.applicationDidFinishLaunching();
    QTRY_COMPARE(delegate.windows().size(), 1);
    TabContainerController *tabs =
        delegate.windows().first()->containerController()->tabContainer();
    // The pages of the source tree: the test program has no installed ones beside it.
    DocResources::setFolders(QStringLiteral(ULVO_RESOURCES_DIR "/doc"), examples);
    tabs->switchTo(TabPane::Documentation, true);
    tabs->showDocumentation(QStringLiteral("/index/introduction"));
    QTextBrowser *view = tabs->documentationController()->textView();
    const auto proseSize = [view]() -> qreal {
        const QTextCursor found = view->document()->find(QStringLiteral("Nodes have"));
        return found.isNull() ? 0 : found.charFormat().font().pointSizeF();
    };

    const struct
    {
        const char *setting;
        qreal size;
    } rows[] = {{"Largest", 18}, {"Small", 12}, {"Medium", 14}};
    for (const auto &row : rows) {
        SCOPED_TRACE(row.setting);
        GlobalSettings::shared().options()->setString(QString::fromLatin1(row.setting),
                                                      globaloptions::kFontSize);
        saveGlobalSettings(globaloptions::kFontSize);
        QTRY_COMPARE(proseSize(), row.size);
    }

    GlobalSettings::shared().options()->setValue(before.value_or("Medium"),
                                                 globaloptions::kFontSize);
    saveGlobalSettings(globaloptions::kFontSize);
}

// The named colours the views draw with follow the desktop's light or dark preference from
// start-up on; the documentation page is drawn again with them.
TEST_F(AppDelegateTest, NamedColoursFollowTheDesktopAppearance)
{
    const QPalette light = QApplication::palette();
    AppDelegate delegate(examples, snippets);
    delegate.applicationDidFinishLaunching();
    QTRY_COMPARE(delegate.windows().size(), 1);
    EXPECT_EQ(NamedColors::appearance(), NamedColors::Appearance::Light);
    TabContainerController *tabs =
        delegate.windows().first()->containerController()->tabContainer();
    // The pages of the source tree: the test program has no installed ones beside it.
    DocResources::setFolders(QStringLiteral(ULVO_RESOURCES_DIR "/doc"), examples);
    tabs->switchTo(TabPane::Documentation, true);
    tabs->showDocumentation(QStringLiteral("/index/introduction"));
    QTextBrowser *view = tabs->documentationController()->textView();
    const auto proseColour = [view] {
        const QTextCursor found = view->document()->find(QStringLiteral("Nodes have"));
        return found.isNull() ? QColor() : found.charFormat().foreground().color();
    };
    QTRY_COMPARE(proseColour(),
                 NamedColors::color(QStringLiteral("labelColor"), NamedColors::Appearance::Light));

    // The desktop turns dark: Qt hands the application a dark palette.
    QPalette dark = light;
    for (const QPalette::ColorRole role : {QPalette::Window, QPalette::Base, QPalette::Button})
        dark.setColor(role, QColor(0x20, 0x20, 0x20));
    for (const QPalette::ColorRole role :
         {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        dark.setColor(role, QColor(0xe0, 0xe0, 0xe0));
    const QPalette lightText = QApplication::palette("QTextEdit");
    QApplication::setPalette(dark);
    // Text views have a palette of their own kind, which the desktop's theme turns dark too.
    QApplication::setPalette(dark, "QTextEdit");
    QTRY_COMPARE(NamedColors::appearance(), NamedColors::Appearance::Dark);
    QTRY_COMPARE(proseColour(),
                 NamedColors::color(QStringLiteral("labelColor"), NamedColors::Appearance::Dark));
    // On a sheet of the same appearance.
    const auto *sheet = qobject_cast<TabContainerBackgroundView *>(tabs->docController());
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->backgroundColor(), NamedColors::color(QStringLiteral("docBackgroundColor"),
                                                           NamedColors::Appearance::Dark));
    grabToScreens(delegate.windows().first(), QStringLiteral("app-documentation-dark"));

    QApplication::setPalette(light);
    QApplication::setPalette(lightText, "QTextEdit");
    QTRY_COMPARE(NamedColors::appearance(), NamedColors::Appearance::Light);
}

// A file that does not open is told once, with its reason in the user's words; a name from the
// file shows as it is written, never as markup.
TEST_F(AppDelegateTest, AFileThatDoesNotOpenIsToldOnceWithItsReason)
{
    QByteArray unknownKind = projectFileBytes(QStringLiteral("Newer"));
    ASSERT_TRUE(unknownKind.contains("\"nodeEntries\" : []"));
    unknownKind.replace(
        "\"nodeEntries\" : []",
        R"("nodeEntries" : [{"nodeId" : "n1", "nodeType" : 999, "nodeProperties" : )"
        R"([{"key" : "node.label", "value" : "\"<b>fetch<\/b>\""}]}])");
    struct Row
    {
        const char *name;
        QByteArray bytes;
        QString reason;
        const char *grab;
    };
    const Row rows[] = {
        {"not a project", "label: x",
         QStringLiteral("The project file is damaged: The given data was not valid JSON."),
         "not-a-project"},
        {"a node of a kind unknown here", unknownKind,
         QStringLiteral("The project in the file could not be read. The node “<b>fetch</b>” is "
                        "of a kind that this version of Ulvo does not know (999). (at "
                        "data.nodeEntries.[0].nodeType)"),
         "unknown-kind"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        const QString path = resources.filePath(QStringLiteral("opened.ulvo"));
        writeFile(path, row.bytes);
        AppDelegate delegate(examples, snippets);
        QString text;
        QString reason;
        QList<Qt::TextFormat> formats;
        whenModal([&](QWidget *modal) {
            auto *box = qobject_cast<QMessageBox *>(modal);
            ASSERT_TRUE(box);
            EXPECT_EQ(box->objectName(), QStringLiteral("openFailedAlert"));
            text = box->text();
            reason = box->informativeText();
            for (const QLabel *label : box->findChildren<QLabel *>()) {
                if (!label->text().isEmpty())
                    formats.append(label->textFormat());
            }
            grabToScreens(box, QStringLiteral("app-open-failed-") + QLatin1String(row.grab));
            box->accept();
        });
        EXPECT_EQ(delegate.openFile(path), nullptr);
        EXPECT_EQ(text, QStringLiteral("The document “opened.ulvo” could not be opened."));
        EXPECT_EQ(reason, row.reason);
        EXPECT_EQ(formats, (QList<Qt::TextFormat>{Qt::PlainText, Qt::PlainText}));
    }
}

// The application as a second program on this test's cache folder (ULVO_OTHER_PROGRAM), with data
// folders of its own: it writes a response body, prints its path and quits, or with `--stay` runs
// until it is killed. The path it printed, empty when it printed none.
QString startOtherProgram(QProcess &program, const QTemporaryDir &scratch, const QString &cache,
                          const QStringList &arguments)
{
    const std::optional<QProcessEnvironment> environment = privateProgramEnvironment(scratch);
    if (!environment)
        return {};
    QProcessEnvironment shared = *environment;
    shared.insert(QStringLiteral("XDG_CACHE_HOME"), cache);
    program.setProcessEnvironment(shared);
    program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    program.start(QStringLiteral(ULVO_OTHER_PROGRAM), arguments);
    while (!program.canReadLine() && program.waitForReadyRead(waitTimeoutMs)) {
    }
    return QString::fromLocal8Bit(program.readLine()).trimmed();
}

// Programs that share a cache folder (a second start beside a read-only data folder, two data
// folders with one cache folder) keep their temporary files apart. Another program's start and
// quit leave this one's response bodies and the cookies of its read-only session alone, and the
// session goes on sending them; what a program that was killed left goes at the next start or
// quit; this program's own files go at its quit.
TEST_F(AppDelegateTest, AnotherProgramsStartAndQuitLeaveThisProgramsTemporaryFilesAlone)
{
    QTemporaryDir cache;
    ASSERT_TRUE(cache.isValid());
    struct OwnCacheFolder
    {
        explicit OwnCacheFolder(const QString &path) : shared(qgetenv("XDG_CACHE_HOME"))
        {
            qputenv("XDG_CACHE_HOME", QFile::encodeName(path));
        }
        ~OwnCacheFolder() { qputenv("XDG_CACHE_HOME", shared); }
        QByteArray shared;
    } ownCacheFolder(cache.path());
    struct KeepingNothing
    {
        KeepingNothing() { AppSupport::setKeepsData(false); }
        ~KeepingNothing() { AppSupport::setKeepsData(true); }
    } keepingNothing;

    TestHttpServer server;
    ASSERT_TRUE(server.isRunning());
    Project project;
    const auto settings = makeDefaultGlobalOptions();
    const auto transfer = [&](const QString &route) {
        UlvoRequest request(server.url(route), QvHttpMethod::Get, nullptr, {});
        request.properties()->setBool(true, ClientOptions::sendCookies);
        request.properties()->setBool(true, ClientOptions::storeCookies);
        return CurlRunner().curlPerform(request, project, *settings);
    };
    AppDelegate delegate(examples, snippets);
    delegate.applicationDidFinishLaunching();
    const QvCurlResponse stored = transfer(QStringLiteral("/set-cookie?c=sid%3Dsigned-in"));
    ASSERT_FALSE(stored.error);
    const QString body = stored.output.toLocalFile();
    const QString cookies = cookieFilePath();
    ASSERT_TRUE(QFile::exists(body));
    ASSERT_TRUE(QFile(cookies).size() > 0);

    const auto programFolder = [](const QString &bodyPath) {
        return QFileInfo(QFileInfo(bodyPath).path()).path();
    };
    QTemporaryDir killedScratch;
    QProcess killed;
    const QString killedBody =
        startOtherProgram(killed, killedScratch, cache.path(), {QStringLiteral("--stay")});
    ASSERT_TRUE(QFile::exists(killedBody)) << killedBody.toStdString();
    ASSERT_EQ(::kill(pid_t(killed.processId()), SIGKILL), 0);
    ASSERT_TRUE(killed.waitForFinished(waitTimeoutMs));
    ASSERT_TRUE(QFile::exists(killedBody)) << "a killed program leaves its folder";

    QTemporaryDir otherScratch;
    QProcess other;
    const QString otherBody = startOtherProgram(other, otherScratch, cache.path(), {});
    ASSERT_TRUE(otherBody.startsWith(cache.path())) << otherBody.toStdString();
    ASSERT_TRUE(other.waitForFinished(waitTimeoutMs));
    EXPECT_EQ(other.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(other.exitCode(), 0);
    EXPECT_FALSE(QFileInfo::exists(programFolder(otherBody))) << "its own files went with it";
    EXPECT_FALSE(QFileInfo::exists(programFolder(killedBody))) << "what the killed one left went";

    EXPECT_TRUE(QFile::exists(body));
    EXPECT_EQ(cookieFilePath(), cookies);
    const QvCurlResponse sent = transfer(QStringLiteral("/echo"));
    ASSERT_FALSE(sent.error);
    QFile echo(sent.output.toLocalFile());
    ASSERT_TRUE(echo.open(QIODevice::ReadOnly));
    QStringList cookieHeaders;
    for (const QJsonValue &header : QJsonDocument::fromJson(echo.readAll())
                                        .object()
                                        .value(QStringLiteral("headers"))
                                        .toArray()) {
        if (header.toArray().at(0).toString().compare(QLatin1String("Cookie"),
                                                      Qt::CaseInsensitive) == 0)
            cookieHeaders.append(header.toArray().at(1).toString());
    }
    EXPECT_TRUE(cookieHeaders.join(QLatin1Char(';')).contains(QLatin1String("sid=signed-in")))
        << cookieHeaders.join(QLatin1Char(';')).toStdString();

    delegate.applicationWillTerminate();
    EXPECT_FALSE(QFileInfo::exists(QFileInfo(body).path()));
    EXPECT_FALSE(QFileInfo::exists(cookies));
    EXPECT_FALSE(QFileInfo::exists(sent.output.toLocalFile()));
}

} // namespace
} // namespace ulvo::test
