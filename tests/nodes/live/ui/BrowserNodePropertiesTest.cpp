// The Browser panel: the page load's client options written at once and reported as edits, the
// passphrase kept secret, the exit condition stored through the property when the panel commits
// (a save, the panel going away) and nothing written by a panel left untouched, completion of
// the session's functions before the run's variables, and the panes.
#include "tests/core/TestSecureValueCipher.h"
#include "tests/panels/Clicks.h"
#include "tests/panels/ShowPanel.h"
#include "tests/support/QStringPrinter.h"
#include "tests/support/ScreenGrab.h"

#include "documents/UlvoDocument.h"
#include "editor/EditorThemes.h"
#include "editor/ui/AutoCompleteWindow.h"
#include "editor/ui/CompletionPopup.h"
#include "editor/ui/EditorCompletionController.h"
#include "editor/ui/ManagedEditorToolbar.h"
#include "graph/Link.h"
#include "graph/Notifications.h"
#include "nodes/live/BrowserNode.h"
#include "nodes/live/LiveNodeKinds.h"
#include "nodes/live/WebSocketNode.h"
#include "nodes/live/ui/BrowserNodeProperties.h"
#include "nodes/live/ui/LivePanels.h"
#include "panels/UlvoTextField.h"
#include "records/ClientOptions.h"
#include "records/GlobalSettings.h"
#include "transfer/RunnerNodeProperty.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QSplitter>
#include <QSplitterHandle>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace ulvo;
using namespace ulvo::test;

namespace {

// A minimal upstream node for the completion test: it has one Collection output that can be linked
// to the Browser node's Aux port. The token is supplied by `Node::make`, which is how an instance
// is created.
class CollectionSource : public Node
{
public:
    explicit CollectionSource(Token token) : Node(token)
    {
        addPort(PortType::Collection, {PortMessageType::Collection}, PortDirection::output, 8);
    }
    NodeType nodeType() const override { return NodeType::Collection; }
};

// The test framework builds a new fixture for each test, so each starts with its own folder,
// project and Browser node. Members are destroyed in reverse order: the spy goes first, then the
// panel, and only then the node and project the panel was showing.
class BrowserNodePropertiesTest : public ::testing::Test
{
protected:
    // Done once for the suite, before any test. The kinds and panels have to be registered for
    // `showPanelFor` to find the Browser panel, and the popup has to be installed for editors to
    // get it as their completer.
    static void SetUpTestSuite()
    {
        registerLiveNodeKinds();
        registerLivePanels();
        CompletionPopup::install();
    }
    // Removes the completer factory, which is shared by all editors in the process, so that tests
    // after this suite do not get the popup.
    static void TearDownTestSuite() { EditorView::setCompleterFactory({}); }

    void SetUp() override { project->insert(node); }

    // Replaces the fixture's panel and spy, so pointers into an earlier panel are invalid after
    // this call. The spy is attached when the panel is already up, and its count starts from
    // there. The result is borrowed from `panel`, and it is null, with a recorded failure, if the
    // node got another kind of panel.
    BrowserNodeProperties *show(const std::shared_ptr<BrowserNode> &shown,
                                QSize size = QSize(480, 720))
    {
        panel = showPanelFor(shown, project, size);
        edited = std::make_unique<QSignalSpy>(panel.get(), &InspectableController::documentEdited);
        auto *browser = dynamic_cast<BrowserNodeProperties *>(panel.get());
        EXPECT_TRUE(browser);
        return browser;
    }

    // Reads through the fixture's `node`. A test that works with a different node has to assign
    // the member first, or it will check the options of the wrong one.
    std::shared_ptr<RunnerNodePropertyWrapper> runner() const
    {
        return node->browserProperty()->value().runnerProperties;
    }
    std::shared_ptr<OptionHolder> options() const { return runner()->optionHolder(); }
    // The panel's check boxes carry their option key as object name, so the key used to read the
    // stored value also finds the control.
    QAbstractButton *checkbox(const QString &key) const
    {
        auto *box = panel->findChild<QAbstractButton *>(key);
        EXPECT_TRUE(box) << key.toStdString();
        return box;
    }
    QLineEdit *timeout() const { return panel->findChild<QLineEdit *>(ClientOptions::timeout); }
    EditorView *editor(BrowserNodeProperties *browser) const
    {
        return browser->editorController()->textView();
    }
    // The content need not be a real certificate, because the tests choose and store the file
    // without loading it. The file is closed when the function returns, so the contents are on
    // disk before the path is used.
    QString certificateFile()
    {
        const QString path = folder.filePath(QStringLiteral("client.p12"));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("not really a certificate");
        return path;
    }

    QTemporaryDir folder;
    std::shared_ptr<Project> project = std::make_shared<Project>();
    std::shared_ptr<BrowserNode> node = Node::make<BrowserNode>();
    std::unique_ptr<InspectableController> panel;
    std::unique_ptr<QSignalSpy> edited;
};

// Counts the property's announcements.
struct Observer : PropertyChangeObserver
{
    int calls = 0;
    void propertyDidChange(PropertyProtocol &) override { ++calls; }
};

// Types `text` at the end of the editor's text, a line break as Return.
void typeAtEnd(EditorView *editor, const QString &text)
{
    // The focus and Ctrl+End come first, so the keys go to this editor and land after the existing
    // text wherever the caret was.
    editor->setFocus();
    QTest::keyClick(editor, Qt::Key_End, Qt::ControlModifier);
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (qsizetype i = 0; i < lines.size(); ++i) {
        // Return is pressed between lines, not before the first. For "\n// typed" the split gives
        // an empty line and "// typed", so the result is one Return followed by the text.
        if (i > 0)
            QTest::keyClick(editor, Qt::Key_Return);
        QTest::keyClicks(editor, lines.at(i));
    }
}

// Drags the split's divider by `dy` points with the mouse.
void dragDivider(QSplitter *split, int dy)
{
    // Handle 1 is the one between the first and second pane; handle 0 belongs to the left or top
    // edge and is not shown by Qt.
    QSplitterHandle *handle = split->handle(1);
    const QPoint start = handle->rect().center();
    QTest::mousePress(handle, Qt::LeftButton, {}, start);
    QTest::mouseMove(handle, start + QPoint(0, dy));
    QTest::mouseRelease(handle, Qt::LeftButton, {}, start + QPoint(0, dy));
}

} // namespace

// A new node's panel shows the page load's defaults and the node's own exit condition, and opening
// it counts as no edit.
TEST_F(BrowserNodePropertiesTest, ANewNodeShowsTheDefaultsOfItsPageLoad)
{
    BrowserNodeProperties *browser = show(node);
    ASSERT_TRUE(browser);
    for (const QString &key :
         {ClientOptions::sslEnabled, ClientOptions::sendCookies, ClientOptions::storeCookies})
        EXPECT_TRUE(checkbox(key)->isChecked()) << key.toStdString();
    // Redirects are the Client node's business.
    EXPECT_FALSE(panel->findChild<QAbstractButton *>(ClientOptions::followRedirects));
    ASSERT_TRUE(timeout());
    EXPECT_EQ(timeout()->text(), QString());
    // An empty field means that no timeout is set on the node. The placeholder then shows the
    // global network timeout, read here from the same setting so that the test does not depend on
    // its value.
    EXPECT_EQ(timeout()->placeholderText(),
              QString::number(
                  GlobalSettings::shared().options()->intValue(globaloptions::kNetworkTimeout)));
    SelectCertificateView *certificate = browser->gridController()->certificateView();
    ASSERT_TRUE(certificate);
    // With no certificate chosen there is nothing to clear and no passphrase to ask for, so both
    // controls are hidden.
    EXPECT_FALSE(certificate->clearButton()->isVisible());
    EXPECT_FALSE(certificate->passPhraseField()->isVisible());

    const Document shown = browser->editorController()->currentDocument();
    EXPECT_EQ(shown.language, DocumentLang::Javascript);
    EXPECT_EQ(shown.body, node->browserProperty()->value().exitCondition.body);
    EXPECT_TRUE(shown.body.contains(QStringLiteral("function exit(")));
    QComboBox *language = browser->editorController()->toolbar()->languageSelector();
    EXPECT_EQ(language->currentText(), QStringLiteral("JavaScript"));
    // The selector names the language but is disabled, because an exit condition has to stay
    // JavaScript.
    EXPECT_FALSE(language->isEnabled());
    EXPECT_EQ(edited->count(), 0);

    grabToScreens(panel.get(), QStringLiteral("browser-node-panel"));
    // The first panel is destroyed before the narrow one is built, so `browser` must not be used
    // from here on.
    panel.reset();
    show(node, QSize(290, 720));
    grabToScreens(panel.get(), QStringLiteral("browser-node-panel-narrow"));
}

// Each control writes to the options as it is used, without a commit, which is why the stored
// values are read right after the keys and clicks.
TEST_F(BrowserNodePropertiesTest, EachOptionIsStoredAtOnceAndMarksTheDocument)
{
    BrowserNodeProperties *browser = show(node);
    ASSERT_TRUE(browser);
    struct Typed
    {
        QString keys;
        QString stored;
    };
    // The order matters: "30" is stored first, so the "x" that follows shows that input which is
    // not a number leaves the option empty and does not bring the earlier 30 back.
    for (const Typed &typed : {Typed{QStringLiteral("30"), QStringLiteral("30")},
                               Typed{QStringLiteral("x"), QString()}}) {
        timeout()->setFocus();
        // Selecting everything and pressing Backspace empties the field first, so the typed keys
        // are the whole new text.
        timeout()->selectAll();
        QTest::keyClick(timeout(), Qt::Key_Backspace);
        QTest::keyClicks(timeout(), typed.keys);
        EXPECT_EQ(options()->stringValue(ClientOptions::timeout).value_or(QString()), typed.stored)
            << typed.keys.toStdString();
    }
    for (const QString &key :
         {ClientOptions::sendCookies, ClientOptions::sslEnabled, ClientOptions::storeCookies}) {
        const int before = edited->count();
        // All three options start checked, so a single click turns each one off, stored as the
        // text "0".
        clickCheckBox(checkbox(key));
        EXPECT_EQ(options()->stringValue(key), QStringLiteral("0")) << key.toStdString();
        // Compared with the count before the click, because the spy also counted the timeout edits
        // and the earlier boxes. More than one report for a click is accepted.
        EXPECT_GT(edited->count(), before) << key.toStdString();
    }

    QTest::mouseClick(panel->findChild<QPushButton *>(QStringLiteral("manageCookiesButton")),
                      Qt::LeftButton);
    CookieJarEditController *cookies = browser->gridController()->cookieEditor();
    ASSERT_TRUE(cookies);
    QTRY_VERIFY(cookies->isVisible());
    // Window modal means the cookie editor blocks the panel's own window and leaves the
    // application's other windows usable.
    EXPECT_EQ(cookies->windowModality(), Qt::WindowModal);
}

// Follows a passphrase from typing to clearing. It is masked in the field, plain in the options in
// memory, sealed in the saved data, and removed together with the certificate.
TEST_F(BrowserNodePropertiesTest, ThePassphraseIsMaskedSealedAndClearedWithTheCertificate)
{
    InstalledTestCipher cipher;
    UlvoDocument document;
    // The fixture's project and node are replaced by the document's, so that `show`, `runner` and
    // `options` all work on what the document will save.
    project = document.content();
    node = Node::make<BrowserNode>();
    project->insert(node);
    BrowserNodeProperties *browser = show(node);
    ASSERT_TRUE(browser);
    SelectCertificateView *view = browser->gridController()->certificateView();
    const QString certificate = certificateFile();
    QTest::mouseClick(view->selectButton(), Qt::LeftButton);
    // The file dialog opens asynchronously, so the test waits for it before giving it a file.
    // Return then accepts the selection.
    QTRY_VERIFY(view->openPanel() && view->openPanel()->isVisible());
    view->openPanel()->selectFile(certificate);
    QTest::keyClick(view->openPanel(), Qt::Key_Return);
    ASSERT_TRUE(runner()->resolvedCertificateURL(*project));
    EXPECT_EQ(runner()->resolvedCertificateURL(*project)->toLocalFile(), certificate);
    EXPECT_GT(edited->count(), 0);

    UlvoTextField *passphrase = view->passPhraseField();
    // The passphrase field appears once a certificate is set, and keys can be typed into it only
    // when it is visible.
    QTRY_VERIFY(passphrase->isVisible());
    EXPECT_EQ(passphrase->echoMode(), QLineEdit::Password);
    passphrase->setFocus();
    QTest::keyClicks(passphrase, QStringLiteral("pa55-phrase"));
    EXPECT_EQ(options()->stringValue(ClientOptions::clientCertificatePassphrase),
              QStringLiteral("pa55-phrase"));
    // The secure mark is what matters for saving: the value reads back plain here and still has to
    // be missing from the saved bytes.
    EXPECT_TRUE(options()->isSecure(ClientOptions::clientCertificatePassphrase));
    const auto saved = document.dataOfType();
    ASSERT_TRUE(saved.ok());
    // Looks for the passphrase both as plain text and in base64, since a merely encoded value
    // would pass the first check. The seal count then shows that the cipher was really used.
    EXPECT_FALSE(saved.value().contains("pa55-phrase"));
    EXPECT_FALSE(saved.value().contains(QByteArray("pa55-phrase").toBase64()));
    EXPECT_GT(cipher.cipher->sealCount, 0);

    QTest::mouseClick(view->clearButton(), Qt::LeftButton);
    EXPECT_FALSE(runner()->clientCertificateUrl());
    EXPECT_FALSE(runner()->clientCertificateBookmarkData());
    // An empty value is expected, not a missing one: a missing option would not compare equal to
    // an empty string.
    EXPECT_EQ(options()->stringValue(ClientOptions::clientCertificatePassphrase), QString());
    EXPECT_FALSE(passphrase->isVisible());
    // The panel is destroyed here because the document is local to this test and would otherwise
    // go first, while the panel still shows its content.
    panel.reset();
}

// The editor's text reaches the property through a commit, and each commit that changes something
// gives exactly one announcement and one reported edit. A commit without a change gives neither.
TEST_F(BrowserNodePropertiesTest, TheExitConditionIsStoredAsANewRecordWhenThePanelCommits)
{
    BrowserNodeProperties *browser = show(node);
    ASSERT_TRUE(browser);
    Observer observer;
    // The property is given the address of a local object, so the observer has to be removed
    // before the test returns.
    node->browserProperty()->addObserver(&observer);
    // A copy of the whole record, kept so that the later checks can compare the new record with
    // the state before typing.
    const BrowserPropertyWrapper before = node->browserProperty()->value();

    typeAtEnd(editor(browser), QStringLiteral("\n// typed"));
    EXPECT_FALSE(node->browserProperty()->value().exitCondition.body.endsWith("// typed"))
        << "stored once typing pauses, not at every key";
    panel->commitEdits();
    const BrowserPropertyWrapper after = node->browserProperty()->value();
    EXPECT_TRUE(after.exitCondition.body.endsWith(QStringLiteral("// typed")));
    EXPECT_EQ(before.exitCondition.body + QStringLiteral("\n// typed"), after.exitCondition.body);
    // The pointers are equal: the new record replaces the exit condition but keeps the same
    // options object, so options edited through the other pane are not lost.
    EXPECT_EQ(after.runnerProperties, before.runnerProperties) << "the options stay shared";
    EXPECT_EQ(observer.calls, 1);
    EXPECT_EQ(edited->count(), 1);

    // Nothing changed since: hiding writes and reports nothing. Typing and then hiding stores.
    panel->hide();
    EXPECT_EQ(observer.calls, 1);
    EXPECT_EQ(edited->count(), 1);
    panel->show();
    // Typing goes on after the hide and show, which also shows that the editor kept its text: the
    // condition now ends in "// typed again".
    typeAtEnd(editor(browser), QStringLiteral(" again"));
    panel->hide();
    EXPECT_TRUE(
        node->browserProperty()->value().exitCondition.body.endsWith(QStringLiteral("again")));
    EXPECT_EQ(observer.calls, 2);
    EXPECT_EQ(edited->count(), 2);
    node->browserProperty()->removeObserver(&observer);
}

// Text that has not been committed when the user saves must still reach the file. The order is
// save trigger, commit, reported edit, encoding, and then the document is marked unchanged.
TEST_F(BrowserNodePropertiesTest, SavingWhileTheCaretIsInTheEditorWritesTheEditedCondition)
{
    InstalledTestCipher cipher;
    const QString path = folder.filePath(QStringLiteral("browser.ulvo"));
    {
        UlvoDocument document;
        project = document.content();
        node = Node::make<BrowserNode>();
        project->insert(node);
        BrowserNodeProperties *browser = show(node);
        ASSERT_TRUE(browser);
        // As the document window does: the shown panel commits before the project is encoded.
        QObject::connect(&document, &UlvoDocument::saveTriggered, panel.get(),
                         [this] { panel->commitEdits(); });
        // Without this link the commit would not mark the document as edited, and the check after
        // the save would pass without showing anything.
        QObject::connect(
            panel.get(), &InspectableController::documentEdited, &document,
            [&document] { document.updateChangeCount(UlvoDocument::ChangeType::done); });
        typeAtEnd(editor(browser), QStringLiteral("\n// before the save"));
        // The focus is still in the editor, so leaving it cannot be what stored the text: the
        // commit has to come from the save.
        ASSERT_TRUE(editor(browser)->hasFocus());
        ASSERT_TRUE(document.save(path).ok());
        EXPECT_FALSE(document.isDocumentEdited()) << "the commit's edit was saved with it";
        // The panel is removed before the end of the block, because the document it is connected
        // to is destroyed there.
        panel.reset();
    }
    // Opened from disk as a new document, so the condition read below comes from the file and not
    // from the node that was edited.
    auto reopened = UlvoDocument::open(path, std::nullopt);
    ASSERT_TRUE(reopened.ok());
    const auto nodes = reopened.value()->content()->nodes();
    ASSERT_EQ(nodes.size(), 1);
    const auto stored = std::dynamic_pointer_cast<BrowserNode>(nodes.first());
    ASSERT_TRUE(stored);
    EXPECT_TRUE(stored->browserProperty()->value().exitCondition.body.endsWith(
        QStringLiteral("// before the save")));
}

// Fills in the values a panel could easily alter when it loads and writes them back, saves, then
// shows the reopened node and leaves it. Any rewriting would appear as a reported edit or a
// changed byte.
TEST_F(BrowserNodePropertiesTest, APanelShownAndLeftUntouchedLeavesTheSavedFileByteForByte)
{
    InstalledTestCipher cipher;
    QByteArray saved;
    {
        UlvoDocument original;
        node = Node::make<BrowserNode>();
        original.content()->insert(node);
        const std::shared_ptr<RunnerNodePropertyWrapper> wrapper = runner();
        wrapper->saveCertificateBookmark(QUrl::fromLocalFile(certificateFile()),
                                         *original.content());
        wrapper->optionHolder()->setString(QStringLiteral("secret"),
                                           ClientOptions::clientCertificatePassphrase);
        // A fraction, which would change if the panel turned the timeout into a whole number on
        // the way through its field.
        wrapper->optionHolder()->setString(QStringLiteral("12.5"), ClientOptions::timeout);
        // The record is copied, changed and set again as a whole, which is how a property's value
        // is replaced.
        BrowserPropertyWrapper settings = node->browserProperty()->value();
        // A condition in CRLF with its caret mid-text: what the editor maps back must match.
        settings.exitCondition.body =
            QStringLiteral("function exit() {\r\n  return true;\r\n}\r\n");
        settings.exitCondition.lineEnding = DocumentLineEnding::CRLF;
        settings.exitCondition.lastEditPosition = 5;
        node->browserProperty()->setValue(settings);
        const auto data = original.dataOfType();
        ASSERT_TRUE(data.ok());
        saved = data.value();
    }

    // A second document is read from the saved bytes, so the panel works on loaded values and not
    // on those set above.
    UlvoDocument reopened;
    ASSERT_TRUE(reopened.readFromData(saved).ok());
    project = reopened.content();
    const auto stored = std::dynamic_pointer_cast<BrowserNode>(project->nodes().first());
    ASSERT_TRUE(stored);
    ASSERT_TRUE(show(stored));
    // Both ways of committing are tried in turn, directly and by hiding the panel. Removing it
    // afterwards, before the data is encoded again, covers the third.
    panel->commitEdits();
    panel->hide();
    EXPECT_EQ(edited->count(), 0);
    panel.reset();
    const auto again = reopened.dataOfType();
    ASSERT_TRUE(again.ok());
    // Compared as a plain condition with the data as its message, so a failure prints the new file
    // as readable text.
    EXPECT_TRUE(again.value() == saved) << again.value().toStdString();
}

// Checks what the exit condition's editor offers, in order, and then accepts one completion of
// each form with the keyboard.
TEST_F(BrowserNodePropertiesTest, TheSessionFunctionsCompleteFirstAndVariablesAsPlainPaths)
{
    auto source = Node::make<CollectionSource>();
    project->insert(source);
    std::shared_ptr<Port> aux;
    // The Aux port is found by its type, so the test does not depend on its position. The link
    // made to it is what brings the source's Collection value into the suggestions.
    for (const auto &port : node->ports()) {
        if (port->portType() == PortType::Aux)
            aux = port;
    }
    ASSERT_TRUE(aux);
    project->appendLink(Link::make(source->ports().first(), aux).value());
    QvCollection variables;
    variables.elements = {std::make_shared<QvCollectionElement>(
        QStringLiteral("host"), QStringLiteral("h"), QStringLiteral("The server"))};
    variables.elements.first()->setFlags({OptionFlag::enabled});
    project->configurations().first()->setVariables(variables);
    BrowserNodeProperties *browser = show(node);
    ASSERT_TRUE(browser);

    const auto &sources = editor(browser)->autoCompleteDataSources();
    ASSERT_EQ(sources.size(), 3);
    QStringList values;
    for (const auto &given : sources) {
        for (const AutoCompleteEntry &entry : given->entries()) {
            values << entry.value;
            // The script takes a value by its bare path, such as env.host, so no entry may be
            // marked as a template value.
            EXPECT_FALSE(entry.isTemplateValue) << entry.value.toStdString();
        }
    }
    // The session's two functions come first, then the configuration's variable, then the value
    // from the linked node. Comparing the whole list fixes the order as well as the contents.
    EXPECT_EQ(values, (QStringList{"out(\"\");", "console.log(\"\");", QStringLiteral("env.host"),
                                   source->id() + QStringLiteral(".Collection")}));
    // The panel's other fields still need template values, so the editor has to be given changed
    // copies of the entries and leave the originals alone.
    EXPECT_TRUE(panel->completionSources().first()->entries().first().isTemplateValue)
        << "the panel's own sources are untouched";

    auto *popup = dynamic_cast<CompletionPopup *>(editor(browser)->completer());
    ASSERT_TRUE(popup);
    struct Case
    {
        const char *typed;
        QString text;
        // Characters from the start of the inserted text to the caret.
        int caret;
    };
    // For the functions the caret lands between the quotes, ready for the argument: out(" is 5
    // characters and console.log(" is 13. A path has nothing to fill in, so the caret ends after
    // its 8 characters.
    for (const Case &test : {Case{"out", QStringLiteral("out(\"\");"), 5},
                             Case{"console.l", QStringLiteral("console.log(\"\");"), 13},
                             Case{"env.h", QStringLiteral("env.host"), 8}}) {
        SCOPED_TRACE(test.typed);
        editor(browser)->setFocus();
        // Selects everything, so the typed prefix replaces the previous case's text and the whole
        // editor can be compared with one completion.
        QTest::keyClick(editor(browser), 'a', Qt::ControlModifier);
        QTest::keyClicks(editor(browser), QString::fromLatin1(test.typed));
        // The popup does not have to open with the keystroke itself. Return pressed before it is
        // open would insert a line break.
        ASSERT_TRUE(QTest::qWaitFor([&] { return popup->isOpen(); }, 3000));
        QTest::keyClick(editor(browser), Qt::Key_Return);
        QTRY_VERIFY(!popup->isOpen());
        EXPECT_EQ(editor(browser)->text(), test.text);
        EXPECT_EQ(editor(browser)->textCursor().position(), test.caret);
    }
}

// The toolbar button folds the options pane and brings it back, and the position of the divider is
// kept for each node separately.
TEST_F(BrowserNodePropertiesTest, ThePanesFoldAndTheDividerIsRememberedPerNode)
{
    BrowserNodeProperties *browser = show(node);
    ASSERT_TRUE(browser);
    QToolButton *expand = browser->editorController()->toolbar()->expandButton();
    ASSERT_TRUE(expand && expand->isVisible());
    QTest::mouseClick(expand, Qt::LeftButton);
    EXPECT_FALSE(browser->gridController()->isVisible());
    EXPECT_TRUE(browser->editorController()->isVisible());
    QTest::mouseClick(expand, Qt::LeftButton);
    EXPECT_TRUE(browser->gridController()->isVisible());
    // Only the options pane, at index 0, can be folded by dragging; the editor pane cannot be
    // dragged away.
    EXPECT_TRUE(browser->split()->isCollapsible(0));
    EXPECT_FALSE(browser->split()->isCollapsible(1));

    // Dragging the divider to the top folds the options of this node only.
    dragDivider(browser->split(), -400);
    ASSERT_EQ(browser->split()->sizes().first(), 0);
    // The old panel is destroyed before the same node is shown again, so the 0 read next is a
    // remembered position and not leftover widget state.
    panel.reset();
    browser = show(node);
    EXPECT_EQ(browser->split()->sizes().first(), 0);
    // A second node in the same project starts with its options visible, which shows that the
    // position was not stored for all Browser panels.
    auto other = Node::make<BrowserNode>();
    project->insert(other);
    browser = show(other);
    EXPECT_GT(browser->split()->sizes().first(), 0);
}

// Both settings are changed while the panel is open, and the editor has to follow without being
// shown again. The test puts them back, since they are shared by the process.
TEST_F(BrowserNodePropertiesTest, TheEditorFollowsTheThemeAndTheWrappedLineIndent)
{
    BrowserNodeProperties *browser = show(node);
    ASSERT_TRUE(browser);
    const bool was =
        GlobalSettings::shared().options()->boolValue(globaloptions::kIndentWrappedLines);
    // Goes to the opposite value first and then to the original one, so both directions are
    // checked and the setting ends as it began.
    for (const bool on : {!was, was}) {
        GlobalSettings::shared().options()->setBool(on, globaloptions::kIndentWrappedLines);
        // The test sends the notification itself after writing the option; the open editor learns
        // of the change through it.
        emit Notifications::shared().globalSettingChanged(globaloptions::kIndentWrappedLines);
        EXPECT_EQ(browser->editorController()->editorManager()->shouldIndent(), on);
    }

    // Reads the palette again at each call, so the same expression gives the color before and
    // after the theme changes.
    const auto toolbarBackground = [&] {
        return browser->editorController()->toolbar()->palette().color(QPalette::Window);
    };
    const EditorTheme chosen = EditorTheme::vaporWaveEditorTheme();
    const std::optional<QString> stored =
        GlobalSettings::shared().options()->stringValue(globaloptions::kEditorTheme);
    // Makes sure that the new theme looks different from the current one; otherwise the check
    // after the change would pass even if nothing had happened.
    ASSERT_NE(toolbarBackground(), chosen.backgroundColor());
    GlobalSettings::shared().options()->setString(chosen.themeName(), globaloptions::kEditorTheme);
    emit Notifications::shared().globalSettingChanged(globaloptions::kEditorTheme);
    EXPECT_EQ(toolbarBackground(), chosen.backgroundColor());
    // Writes the earlier theme back and announces it, so that editors still open follow it too.
    GlobalSettings::shared().options()->setString(stored.value_or(QString()),
                                                  globaloptions::kEditorTheme);
    emit Notifications::shared().globalSettingChanged(globaloptions::kEditorTheme);
}

// The panel is built directly and not through `show`, which would choose the panel that belongs to
// the WebSocket node. Given a node of another kind, it builds no certificate view and no section
// and loads no text.
TEST_F(BrowserNodePropertiesTest, AnotherKindLeavesThePanelEmpty)
{
    BrowserNodeProperties browser;
    const auto other = Node::make<WebSocketNode>();
    project->insert(other);
    browser.inspect(other, project);
    EXPECT_FALSE(browser.gridController()->certificateView());
    EXPECT_FALSE(browser.findChild<QWidget *>(QStringLiteral("nodeSection")));
    EXPECT_TRUE(browser.editorController()->currentDocument().body.isEmpty());
}
