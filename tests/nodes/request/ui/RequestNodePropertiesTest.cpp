#include "PanelTestSupport.h"

#include "canvas/CanvasHost.h"
#include "canvas/MainController.h"
#include "canvas/NodeCanvas.h"
#include "canvas/RequestNodeView.h"
#include "editor/ui/AutoHeightEditorView.h"
#include "editor/ui/EditorManager.h"
#include "editor/ui/ManagedEditorToolbar.h"
#include "graph/Link.h"
#include "graph/NodeFactory.h"
#include "graph/ProjectRunner.h"
#include "graph/RunDelegate.h"
#include "nodes/request/RequestNode.h"
#include "nodes/request/RequestNodeKinds.h"
#include "nodes/request/ui/RequestNodeProperties.h"
#include "nodes/request/ui/RequestPanels.h"
#include "panels/OptionHolderButton.h"
#include "panels/UlvoTextField.h"
#include "records/MediaPayload.h"
#include "tests/support/NodePorts.h"
#include "tests/support/ScreenGrab.h"
#include "tests/support/TestHttpServer.h"
#include "transfer/ClientNode.h"

#include <QCheckBox>
#include <QComboBox>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QToolButton>
#include <QUndoStack>

using namespace ulvo;
using namespace ulvo::test;

namespace {

const QString inferKey = QStringLiteral("request.options.inferContentType");
const QString defaultHeadersKey = QStringLiteral("request.options.sendDefaultHeaders");
const QString customKey = QStringLiteral("request.options.customMethod");

class RequestPanelTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        registerRequestNodeKinds();
        ClientNode::registerKind();
        registerRequestPanels();
    }

    void SetUp() override
    {
        node = std::dynamic_pointer_cast<RequestNode>(NodeFactory::makeNode(NodeType::Request));
        ASSERT_TRUE(node);
        node->setId(QStringLiteral("req001"));
        project->insert(node);
    }

    void show() { panel = showPanelFor(node, project); }

    RequestNodeProperties *requestPanel() const
    {
        return dynamic_cast<RequestNodeProperties *>(panel.get());
    }
    RequestPropertyWrapper stored() const { return node->requestProperty()->value(); }

    std::shared_ptr<Project> project = std::make_shared<Project>();
    std::shared_ptr<RequestNode> node;
    std::unique_ptr<InspectableController> panel;
};

} // namespace

TEST_F(RequestPanelTest, NewNodeShowsGetAnEmptyURLAndBothHeaderOptions)
{
    show();
    RequestNodeProperties *shown = requestPanel();
    ASSERT_TRUE(shown);
    auto *popUp = panel->findChild<QComboBox *>(QStringLiteral("methodPopUp"));
    auto *editor = panel->findChild<AutoHeightEditorView *>(QStringLiteral("urlEditor"));
    ASSERT_TRUE(popUp && editor);
    EXPECT_EQ(popUp->count(), 16);
    EXPECT_EQ(popUp->currentText(), QStringLiteral("GET"));
    EXPECT_EQ(popUp->itemText(15), QStringLiteral("CUSTOM"));
    EXPECT_FALSE(shown->customMethodField()->isVisible());
    EXPECT_EQ(editor->text(), QString());
    EXPECT_TRUE(editor->autoPair());
    EXPECT_TRUE(editor->enableAutoComplete());
    EXPECT_TRUE(shown->editorManager()->autoCompleteEnabled());
    EXPECT_TRUE(panel->findChild<QCheckBox *>(inferKey)->isChecked());
    EXPECT_TRUE(panel->findChild<QCheckBox *>(defaultHeadersKey)->isChecked());
    EXPECT_EQ(shown->toolbar()->toolbarOptions().label, QStringLiteral("URL"));
    grabToScreens(panel.get(), QStringLiteral("request-panel"));
}

TEST_F(RequestPanelTest, MethodPopUpStoresTheMethodAndAsksTheCanvasToRedrawOnce)
{
    show();
    auto *popUp = panel->findChild<QComboBox *>(QStringLiteral("methodPopUp"));
    QSignalSpy edited(panel.get(), &InspectableController::documentEdited);
    const auto property = node->requestProperty();
    CountingObserver observer;
    QList<bool> redrawAsked;
    observer.onChange = [&](PropertyProtocol &) {
        redrawAsked.append(property->uiShouldRedrawMethod);
    };
    property->addObserver(&observer);

    struct Step
    {
        Qt::Key key;
        QvHttpMethod method;
    };
    popUp->setFocus();
    for (const Step step :
         {Step{Qt::Key_Down, QvHttpMethod::Post}, Step{Qt::Key_Down, QvHttpMethod::Put},
          Step{Qt::Key_End, QvHttpMethod::Custom}, Step{Qt::Key_Home, QvHttpMethod::Get}}) {
        QTest::keyClick(popUp, step.key);
        EXPECT_EQ(stored().method, step.method) << popUp->currentText().toStdString();
    }
    EXPECT_EQ(observer.calls, 4);
    EXPECT_EQ(redrawAsked, QList<bool>(4, true));
    EXPECT_FALSE(property->uiShouldRedrawMethod);
    EXPECT_EQ(edited.count(), 4);
    property->removeObserver(&observer);
}

TEST_F(RequestPanelTest, CustomVerbFieldShowsForCustomAndKeepsItsTextWhenHidden)
{
    RequestPropertyWrapper wrapper = stored();
    wrapper.method = QvHttpMethod::Custom;
    node->requestProperty()->setValue(wrapper);
    show();
    auto *popUp = panel->findChild<QComboBox *>(QStringLiteral("methodPopUp"));
    UlvoTextField *verb = requestPanel()->customMethodField();
    EXPECT_EQ(popUp->currentText(), QStringLiteral("CUSTOM"));
    ASSERT_TRUE(verb->isVisible());
    EXPECT_EQ(verb->placeholderText(), QStringLiteral("Custom verb"));
    EXPECT_FALSE(verb->isFlagToggleEnabled());

    verb->setFocus();
    QTest::keyClicks(verb, QStringLiteral("MKCOL"));
    EXPECT_EQ(stored().options->stringValue(customKey), QStringLiteral("MKCOL"));
    popUp->setFocus();
    QTest::keyClick(popUp, Qt::Key_Home);
    QTest::keyClick(popUp, Qt::Key_Down);
    EXPECT_EQ(stored().method, QvHttpMethod::Post);
    EXPECT_FALSE(verb->isVisible());
    EXPECT_EQ(stored().options->stringValue(customKey), QStringLiteral("MKCOL"));
}

TEST_F(RequestPanelTest, HeaderCheckBoxesStoreOneOrZero)
{
    show();
    for (const QString &key : {inferKey, defaultHeadersKey}) {
        auto *box = panel->findChild<QCheckBox *>(key);
        QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, box->height() / 2));
        EXPECT_EQ(stored().options->stringValue(key), QStringLiteral("0")) << key.toStdString();
        QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, box->height() / 2));
        EXPECT_EQ(stored().options->stringValue(key), QStringLiteral("1")) << key.toStdString();
    }
}

TEST_F(RequestPanelTest, TypingStoresEveryKeystrokeAsTypedAndUndoStaysInTheEditor)
{
    QUndoStack canvasUndo;
    show();
    auto *editor = panel->findChild<AutoHeightEditorView *>(QStringLiteral("urlEditor"));
    QSignalSpy edited(panel.get(), &InspectableController::documentEdited);
    CountingObserver observer;
    node->requestProperty()->addObserver(&observer);
    editor->setFocus();
    QTest::keyClicks(editor, QStringLiteral("a/b "));
    EXPECT_EQ(stored().url, QStringLiteral("a/b "));
    EXPECT_EQ(observer.calls, 4);
    EXPECT_EQ(edited.count(), 4);
    QTest::keyClick(editor, Qt::Key_Return);
    EXPECT_EQ(stored().url, QStringLiteral("a/b \n")) << "blanks and line breaks as typed";

    // Undo steps back through the typing in the editor's own history.
    QTest::keyClick(editor, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(stored().url, QStringLiteral("a/b "));
    EXPECT_EQ(canvasUndo.count(), 0);
    node->requestProperty()->removeObserver(&observer);

    // The editor grows with its text.
    const int height = editor->height();
    for (int line = 0; line < 12; ++line)
        QTest::keyClick(editor, Qt::Key_Return);
    QTRY_VERIFY(editor->height() > height);
}

TEST_F(RequestPanelTest, ToolbarFlagsSwitchCompletionAndPairing)
{
    show();
    RequestNodeProperties *shown = requestPanel();
    ASSERT_EQ(stored().fieldFlags, (QList<OptionFlag>{OptionFlag::variable, OptionFlag::autoPair}));
    // Ticks a box of the toolbar's flags popover, as the user does.
    const auto toggle = [&](const char *name) {
        QTest::mouseClick(shown->toolbar()->flagButton(), Qt::LeftButton);
        QWidget *popover = shown->toolbar()->flagPopover();
        ASSERT_TRUE(popover);
        auto *box = popover->findChild<QCheckBox *>(QLatin1String(name));
        ASSERT_TRUE(box && box->isVisible()) << name;
        QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(6, box->height() / 2));
        QTRY_VERIFY(!shown->toolbar()->flagPopover());
    };
    QSignalSpy edited(panel.get(), &InspectableController::documentEdited);

    toggle("variablesCheck");
    EXPECT_EQ(stored().fieldFlags, QList<OptionFlag>{OptionFlag::autoPair});
    EXPECT_FALSE(shown->urlEditor()->enableAutoComplete());
    EXPECT_FALSE(shown->editorManager()->autoCompleteEnabled());
    EXPECT_TRUE(shown->urlEditor()->autoPair());
    EXPECT_GT(edited.count(), 0);

    toggle("autoPairCheck");
    toggle("variablesCheck");
    EXPECT_EQ(stored().fieldFlags, QList<OptionFlag>{OptionFlag::variable});
    EXPECT_TRUE(shown->urlEditor()->enableAutoComplete());
    EXPECT_FALSE(shown->urlEditor()->autoPair());
}

TEST_F(RequestPanelTest, EditsToAVanishedNodeGoNowhere)
{
    show();
    auto *editor = panel->findChild<AutoHeightEditorView *>(QStringLiteral("urlEditor"));
    editor->setFocus();
    project->remove(*node);
    QTest::keyClicks(editor, QStringLiteral("x"));
    panel->commitEdits();
    EXPECT_EQ(stored().url, QString());
}

namespace {

class Quiet : public RunDelegate
{
};

} // namespace

TEST_F(RequestPanelTest, CommittedURLIsWhatTheRunSends)
{
    TestHttpServer server;
    ASSERT_TRUE(server.isRunning()) << server.errors().toStdString();
    auto client = NodeFactory::makeNode(NodeType::Client);
    project->insert(client);
    project->appendLink(Link::make(portOf(*node, PortType::Request, PortDirection::output),
                                   portOf(*client, PortType::Request, PortDirection::input))
                            .value());
    show();
    auto *editor = panel->findChild<AutoHeightEditorView *>(QStringLiteral("urlEditor"));
    editor->setFocus();
    QTest::keyClicks(editor, server.url(QStringLiteral("/echo?from=panel")).toString());
    panel->commitEdits();

    auto delegate = std::make_shared<Quiet>();
    auto runner = std::make_shared<ProjectRunner>(project, delegate);
    ASSERT_TRUE(runner->run());
    const auto message = project->messageBus().firstMessage(
        *portOf(*client, PortType::Payload, PortDirection::output));
    ASSERT_TRUE(message);
    const auto media = std::dynamic_pointer_cast<const MediaPayload>(message->payload);
    ASSERT_TRUE(media);
    const QJsonObject echo = QJsonDocument::fromJson(media->text().toUtf8()).object();
    EXPECT_EQ(echo.value(QStringLiteral("path")).toString(), QStringLiteral("/echo"));
    EXPECT_EQ(echo.value(QStringLiteral("query")).toString(), QStringLiteral("from=panel"));
}

TEST_F(RequestPanelTest, CanvasDrawsTheMethodBadgeAndURLThroughTheInstalledDisplay)
{
    RequestPropertyWrapper wrapper = stored();
    wrapper.url = QStringLiteral("https://example.org/items");
    node->requestProperty()->setValue(wrapper);
    CanvasHost host;
    QUndoStack undo;
    MainController canvas(project, host, &undo);
    canvas.resize(600, 300);
    canvas.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&canvas));
    auto *view =
        dynamic_cast<RequestNodeView *>(canvas.canvas()->nodeView(QStringLiteral("req001")));
    ASSERT_TRUE(view);
    EXPECT_EQ(view->badge().shortLabel, QStringLiteral("GET"));
    EXPECT_EQ(view->badge().color, QColor(QStringLiteral("#60aefe")));
    EXPECT_EQ(view->labelText(), QStringLiteral("https://example.org/items"));

    show();
    auto *popUp = panel->findChild<QComboBox *>(QStringLiteral("methodPopUp"));
    popUp->setFocus();
    QTest::keyClick(popUp, Qt::Key_Down);
    EXPECT_EQ(view->badge().shortLabel, QStringLiteral("POST"));
    // A URL edit retitles the node and leaves the badge alone.
    auto *editor = panel->findChild<AutoHeightEditorView *>(QStringLiteral("urlEditor"));
    editor->setFocus();
    QTest::keyClick(editor, Qt::Key_End, Qt::ControlModifier);
    QTest::keyClicks(editor, QStringLiteral("/7"));
    EXPECT_EQ(view->labelText(), QStringLiteral("https://example.org/items/7"));
    EXPECT_EQ(view->badge().shortLabel, QStringLiteral("POST"));
    grabToScreens(&canvas, QStringLiteral("request-canvas-badge"));
}

TEST_F(RequestPanelTest, CanvasMasksThePasswordOfTheURL)
{
    CanvasHost host;
    QUndoStack undo;
    MainController canvas(project, host, &undo);
    canvas.resize(600, 300);
    canvas.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&canvas));
    auto *view =
        dynamic_cast<RequestNodeView *>(canvas.canvas()->nodeView(QStringLiteral("req001")));
    ASSERT_TRUE(view);
    struct Case
    {
        const char *name;
        QString typed;
        QString shown;
    };
    const QList<Case> cases{
        {"user only", "http://bob@example.org/a", "http://bob@example.org/a"},
        {"user and password", "http://bob:hunter2@example.org/a",
         "http://bob:********@example.org/a"},
        {"percent-encoded", "https://b%40b:p%3Aw%40d@example.org:8443/?q=1",
         "https://b%40b:********@example.org:8443/?q=1"},
        {"an @ left unencoded in the password", "http://bob:p@ss@example.org",
         "http://bob:********@example.org"},
        {"variables", "{{env.scheme}}://{{env.user}}:{{env.password}}@{{env.host}}/a",
         "{{env.scheme}}://{{env.user}}:********@{{env.host}}/a"},
        {"no scheme", "bob:hunter2@example.org/a", "bob:********@example.org/a"},
        {"an @ after the authority", "http://example.org/a?mail=bob:x@example.org",
         "http://example.org/a?mail=bob:x@example.org"},
        {"a port and no user", "example.org:8080/a", "example.org:8080/a"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        RequestPropertyWrapper wrapper = stored();
        wrapper.url = c.typed;
        node->requestProperty()->setValue(wrapper);
        QTRY_COMPARE(view->labelText(), c.shown);
        // The stored URL keeps what was typed: only what is shown is masked.
        EXPECT_EQ(stored().url, c.typed);
    }

    // Typed in the panel, as a user does.
    show();
    auto *editor = panel->findChild<AutoHeightEditorView *>(QStringLiteral("urlEditor"));
    ASSERT_TRUE(editor);
    editor->setFocus();
    QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(editor, QStringLiteral("https://alice:s3cret@api.example.org/v1"));
    QTRY_COMPARE(view->labelText(), QStringLiteral("https://alice:********@api.example.org/v1"));
    grabToScreens(&canvas, QStringLiteral("request-canvas-masked-password"));
}
