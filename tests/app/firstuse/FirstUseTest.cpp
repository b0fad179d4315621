// The first use of the application from end to end: start-up as the program does it, a Request,
// a Client and an Out node added and linked on the canvas with real mouse events, a run against
// a local server, Stop, and a project saved, closed and opened again, plain and encrypted. Runs
// inside a private D-Bus session with its own unlocked keyring (see CMakeLists.txt).
#include "../SessionTestSupport.h"

#include "app/AppDelegate.h"
#include "app/ContainerController.h"
#include "app/DocumentSession.h"
#include "app/MainWindowController.h"
#include "app/TabContainerController.h"
#include "app/ToolbarStatusView.h"
#include "canvas/CanvasContextMenus.h"
#include "canvas/MainController.h"
#include "canvas/NodeCanvas.h"
#include "canvas/NodeDragScroll.h"
#include "canvas/NodeView.h"
#include "canvas/PortView.h"
#include "documents/DocumentSecrets.h"
#include "documents/UlvoDocument.h"
#include "graph/Project.h"
#include "nodes/request/RequestNode.h"
#include "output/viewer/OutputTextStorage.h"
#include "output/viewer/TextViewOutputController.h"
#include "panels/InspectableController.h"
#include "records/SecureValueCipher.h"
#include "tests/support/ScreenGrab.h"
#include "tests/support/TestHttpServer.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QGuiApplication>
#include <QMenu>
#include <QPlainTextEdit>
#include <QSettings>
#include <QStyleHints>
#include <QTemporaryDir>

namespace ulvo::test {
namespace {

// A stored record with its secure values opened: each save seals them with a fresh nonce, so
// only what they hold can be compared. Property values are JSON texts of their own.
OrderedJson withSecureValuesOpened(OrderedJson json)
{
    if (json.is_string()) {
        const auto nested = OrderedJson::parse(json.get<std::string>(), nullptr, false);
        return nested.is_object() ? OrderedJson(withSecureValuesOpened(nested).dump()) : json;
    }
    if (json.is_object() && json.contains("holder") && json.contains("flags")) {
        for (const auto &[key, flags] : json["flags"].items()) {
            if (!json["holder"].contains(key) || flags != OrderedJson::array({1}))
                continue;
            const auto opened = SecureValueCipher::openWithDefaultSecret(QByteArray::fromBase64(
                QByteArray::fromStdString(json["holder"][key].get<std::string>())));
            if (!opened)
                ADD_FAILURE() << "a secure value that does not open: " << key;
            json["holder"][key] = opened ? opened.value().toStdString() : std::string();
        }
    }
    if (json.is_structured()) {
        for (auto &item : json)
            item = withSecureValuesOpened(item);
    }
    return json;
}

std::string comparable(const std::string &stored)
{
    return withSecureValuesOpened(OrderedJson::parse(stored, nullptr, false)).dump();
}

class FirstUseTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server.isRunning()) << server.errors().toStdString();
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, folder.path());
        // Clicks in quick succession are not double clicks here.
        QGuiApplication::styleHints()->setMouseDoubleClickInterval(0);
        delegate = std::make_unique<AppDelegate>(folder.filePath(QStringLiteral("examples")),
                                                 folder.filePath(QStringLiteral("snippets")));
        QObject::connect(delegate.get(), &AppDelegate::startupProblem,
                         [this](const QString &title, const QString &) { problems << title; });
        delegate->applicationDidFinishLaunching();
        QTRY_COMPARE(delegate->documents().size(), 1);
        path = folder.filePath(QStringLiteral("first.ulvo"));
    }
    void TearDown() override
    {
        delegate.reset();
        SecureValueCipher::install(nullptr);
        QGuiApplication::styleHints()->setMouseDoubleClickInterval(400);
    }

    DocumentSession &session() const { return *delegate->documents().first(); }
    MainWindowController &window() const { return *session().window(); }
    ContainerController &container() const { return *window().containerController(); }
    MainController &canvas() const { return *container().mainController(); }
    Project &project() const { return *session().document().content(); }
    QWidget *viewport() const { return canvas().scroller()->viewport(); }
    QPoint at(const QPointF &point) const { return canvas().scroller()->mapFromScene(point); }

    QString output() const
    {
        return container()
            .tabContainer()
            ->outputController()
            ->textStorage()
            ->document()
            ->toPlainText();
    }
    QString status() const
    {
        const auto text = window().statusView()->contentView()->statusText();
        return text ? text->text() : QString();
    }

    void showWindow()
    {
        window().resize(1280, 800);
        window().show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window()));
        // Typed shortcuts go to the focus widget of the active window only.
        window().activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window()));
    }

    // Opens the canvas menu with a right click at `point` and adds a node of `kind` from it.
    std::shared_ptr<Node> addFromCanvasMenu(const QString &kind, const QPointF &point)
    {
        EXPECT_TRUE(viewport()->rect().contains(at(point))) << "off the visible canvas";
        QTest::mousePress(viewport(), Qt::RightButton, {}, at(point));
        QMenu *menu = canvas().menus().canvasMenu();
        [&] { QTRY_VERIFY(menu->isVisible()); }();
        menu->close();
        // A desktop hands activation back to the window when a popup closes; the offscreen
        // platform leaves the closed menu active, and typed shortcuts would reach no window.
        window().activateWindow();
        [&] { ASSERT_TRUE(QTest::qWaitForWindowActive(&window())); }();
        QTest::mouseRelease(viewport(), Qt::RightButton, {}, at(point));
        const qsizetype before = project().nodes().size();
        for (QAction *item : canvas().menus().nodeMenu()->actions()) {
            if (item->text() == kind)
                item->trigger();
        }
        return project().nodes().size() == before + 1 ? project().nodes().last() : nullptr;
    }

    QPointF portCentre(const std::shared_ptr<Node> &node, PortDirection direction,
                       PortType type) const
    {
        NodeView *view = canvas().canvas()->nodeView(node->id());
        const auto &ports = direction == PortDirection::input ? view->inlets() : view->outlets();
        for (const auto &port : ports) {
            if (port->port() && port->port()->portType() == type)
                return port->canvasRect()->center();
        }
        ADD_FAILURE() << "no such port on " << node->id().toStdString();
        return {};
    }

    // Drags a link from one port to another: press, a few moves on the way, release.
    void dragLink(const QPointF &from, const QPointF &to)
    {
        QTest::mousePress(viewport(), Qt::LeftButton, {}, at(from));
        for (int step = 1; step <= 4; ++step)
            QTest::mouseMove(viewport(), at(from + (to - from) * step / 4.0));
        QTest::mouseRelease(viewport(), Qt::LeftButton, {}, at(to));
    }

    // Request → Client → Out, made the way a newcomer makes it.
    void buildRequestClientOut()
    {
        request = std::dynamic_pointer_cast<RequestNode>(
            addFromCanvasMenu(QStringLiteral("request"), {40, 60}));
        client = addFromCanvasMenu(QStringLiteral("client"), {40, 220});
        out = addFromCanvasMenu(QStringLiteral("out"), {340, 380});
        ASSERT_TRUE(request && client && out);
        dragLink(portCentre(request, PortDirection::output, PortType::Request),
                 portCentre(client, PortDirection::input, PortType::Request));
        dragLink(portCentre(client, PortDirection::output, PortType::Payload),
                 portCentre(out, PortDirection::input, PortType::AnyValue));
        ASSERT_EQ(project().links().size(), 2);
    }

    // Selects the Request node with a click and types `url` over the text of its panel's URL
    // editor. Nothing commits the text here: Run and Save must do that themselves.
    void enterUrl(const QUrl &url)
    {
        const QPointF body = canvas().canvas()->nodeView(request->id())->frame().center();
        ASSERT_TRUE(viewport()->rect().contains(at(body))) << "the Request node is off the canvas";
        QTest::mouseClick(viewport(), Qt::LeftButton, {}, at(body));
        TabContainerController *tabs = container().tabContainer();
        QPlainTextEdit *editor = nullptr;
        ASSERT_TRUE(QTest::qWaitFor([&] {
            editor =
                tabs->currentPane() == TabPane::Inspector && tabs->currentPanel()
                    ? tabs->currentPanel()->findChild<QPlainTextEdit *>(QStringLiteral("urlEditor"))
                    : nullptr;
            return editor && editor->isVisible();
        })) << "no Request panel in the inspector";
        QTest::mouseClick(editor->viewport(), Qt::LeftButton, {}, {8, 8});
        // The offscreen platform need not hand the focus over; the keys go to the editor itself.
        editor->selectAll();
        QTest::keyClicks(editor, url.toString());
        ASSERT_EQ(editor->toPlainText(), url.toString());
    }

    void run()
    {
        window().action(QStringLiteral("runButton"))->trigger();
        ASSERT_EQ(container().tabContainer()->currentPane(), TabPane::Output);
    }

    // Saves with Ctrl+S; an untitled document asks where, and the test types `target` there.
    void saveWithShortcut(const QString &target)
    {
        whenModal([target](QWidget *modal) {
            auto *dialog = qobject_cast<QFileDialog *>(modal);
            ASSERT_TRUE(dialog);
            auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
            auto *buttons = dialog->findChild<QDialogButtonBox *>(QStringLiteral("buttonBox"));
            ASSERT_TRUE(name && buttons);
            // Typed in one go: key by key, the path completer's popup would take the Return.
            name->setText(target);
            QTest::mouseClick(buttons->button(QDialogButtonBox::Save), Qt::LeftButton);
        });
        QTest::keyClick(&window(), Qt::Key_S, Qt::ControlModifier);
    }

    void closeWindow()
    {
        window().close();
        QTRY_VERIFY(delegate->documents().isEmpty());
    }

    // The reopened project holds the three nodes, their links and the URL.
    void expectReopened(const QUrl &url)
    {
        ASSERT_EQ(delegate->documents().size(), 1);
        EXPECT_EQ(session().document().filePath(), path);
        QStringList kinds;
        for (const auto &node : project().nodes())
            kinds << nodeTypeName(node->nodeType());
        EXPECT_EQ(kinds, (QStringList{QStringLiteral("request"), QStringLiteral("client"),
                                      QStringLiteral("out")}));
        EXPECT_EQ(project().links().size(), 2);
        const auto reopened = std::dynamic_pointer_cast<RequestNode>(project().nodes().first());
        ASSERT_TRUE(reopened);
        EXPECT_EQ(reopened->requestProperty()->value().url, url.toString());
    }

    TestHttpServer server;
    QTemporaryDir folder;
    QString path;
    std::unique_ptr<AppDelegate> delegate;
    QStringList problems;
    std::shared_ptr<RequestNode> request;
    std::shared_ptr<Node> client;
    std::shared_ptr<Node> out;
};

TEST_F(FirstUseTest, ARequestRunsThroughTheClientIntoTheOutputAndStopEndsASlowOne)
{
    EXPECT_TRUE(problems.isEmpty()) << problems.join(QLatin1Char('\n')).toStdString();
    ASSERT_NO_FATAL_FAILURE(showWindow());
    EXPECT_EQ(container().tabContainer()->tabControl()->items().size(), 3);
    EXPECT_TRUE(window().action(QStringLiteral("runButton"))->isEnabled());
    EXPECT_FALSE(window().action(QStringLiteral("stopButton"))->isEnabled());
    EXPECT_TRUE(window().configSelector()->isVisible());

    buildRequestClientOut();
    ASSERT_NO_FATAL_FAILURE(enterUrl(server.url(QStringLiteral("/echo?first=use"))));
    run();
    QTRY_VERIFY(!container().isRunning());
    QTRY_VERIFY(output().contains(QStringLiteral("first=use")));
    QTRY_VERIFY(status().startsWith(QStringLiteral("Finished\t")));
    EXPECT_TRUE(status().endsWith(QLatin1Char('s')));
    grabToScreens(&window(), QStringLiteral("app-first-use"));

    // Twenty seconds of body unless Stop ends it.
    ASSERT_NO_FATAL_FAILURE(
        enterUrl(server.url(QStringLiteral("/slow?pieces=400&size=16&interval=0.05"))));
    run();
    // The status names the transfer once the client has started it.
    QTRY_VERIFY(status().contains(QStringLiteral("/slow")));
    window().action(QStringLiteral("stopButton"))->trigger();
    QTRY_VERIFY(!container().isRunning());
    QTRY_VERIFY(output().contains(QStringLiteral("Stopped by user")));
    EXPECT_FALSE(output().contains(QStringLiteral("first=use")));
    EXPECT_TRUE(window().action(QStringLiteral("runButton"))->isEnabled());
}

TEST_F(FirstUseTest, ASavedProjectOpensAgainAsItWas)
{
    ASSERT_NO_FATAL_FAILURE(showWindow());
    buildRequestClientOut();
    const QUrl url = server.url(QStringLiteral("/echo?saved=1"));
    ASSERT_NO_FATAL_FAILURE(enterUrl(url));
    saveWithShortcut(path);
    QTRY_VERIFY(!session().document().isDocumentEdited());
    const std::string saved = storedProject(path);
    ASSERT_FALSE(saved.empty());
    closeWindow();

    delegate->openArguments({path});
    expectReopened(url);
    // Written again, the reopened project is the same record.
    ASSERT_TRUE(session().saveAs(path));
    EXPECT_EQ(comparable(storedProject(path)), comparable(saved));
}

TEST_F(FirstUseTest, AnEncryptedProjectAsksForItsKeyUntilTheRightOne)
{
    ASSERT_NO_FATAL_FAILURE(showWindow());
    buildRequestClientOut();
    const QUrl url = server.url(QStringLiteral("/echo?secret=1"));
    ASSERT_NO_FATAL_FAILURE(enterUrl(url));
    ASSERT_TRUE(session().document().setFullEncryption(true));
    saveWithShortcut(path);
    QTRY_VERIFY(!session().document().isDocumentEdited());
    const QString id = project().id();
    const auto secret = documentSecret(id);
    ASSERT_TRUE(secret.ok() && secret.secret);
    const std::string saved = storedProject(path, secret.secret);
    ASSERT_FALSE(saved.empty());
    closeWindow();
    // Another machine: the keychain does not know the project.
    ASSERT_TRUE(removeDocumentSecret(id));
    EXPECT_TRUE(storedProject(path).empty()) << "nothing readable without the key";

    int prompts = 0;
    whenModal([&](QWidget *modal) {
        ++prompts;
        typeKey(modal, QStringLiteral("not the key"), false);
        whenModal([&](QWidget *again) {
            ++prompts;
            typeKey(again, *secret.secret, false);
        });
    });
    delegate->openArguments({path});
    EXPECT_EQ(prompts, 2);
    expectReopened(url);
    ASSERT_TRUE(session().save());
    EXPECT_EQ(comparable(storedProject(path, secret.secret)), comparable(saved));
}

} // namespace
} // namespace ulvo::test
