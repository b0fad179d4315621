// The data family's panels driven as a user drives them: each control stores what it shows and
// reports the edit, nothing is written by merely showing a panel, and what the user typed is in
// the node before a run reads it.
#include "DataPanelTestSupport.h"

#include "editor/EditorTheme.h"
#include "editor/ui/AutoHeightEditorView.h"
#include "editor/ui/EditorView.h"
#include "editor/ui/ManagedEditorToolbar.h"
#include "graph/Notifications.h"
#include "graph/ProjectRunner.h"
#include "nodes/data/CollectionNode.h"
#include "nodes/data/DocumentNode.h"
#include "nodes/data/FileNode.h"
#include "nodes/data/PathNode.h"
#include "nodes/data/ui/CollectionNodeProperties.h"
#include "nodes/data/ui/DocumentNodeProperties.h"
#include "nodes/data/ui/FileNodeProperties.h"
#include "nodes/data/ui/PathNodeProperties.h"
#include "panels/CollectionCellDelegate.h"
#include "panels/CollectionEditorModel.h"
#include "panels/Labels.h"
#include "panels/OptionHolderButton.h"
#include "panels/UlvoTextField.h"
#include "records/CollectionPayload.h"
#include "records/DocumentPayload.h"
#include "records/GlobalSettings.h"
#include "tests/support/ScreenGrab.h"

#include <QCheckBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QToolButton>

#include <functional>
#include <thread>

using namespace ulvo;
using namespace ulvo::test;

namespace {

// Shows one panel at a time for four data nodes of a shared project, works its controls with
// synthetic input, and then compares the node's stored property with what was done. The fixture's
// `panel` owns the panel on screen, so showing another one replaces it and leaves earlier raw
// pointers dangling. Several tests also let a run write to a node while its panel is open; that
// run happens on a second thread, and the panel learns of it only when the test next lets the
// event loop work. Waiting checks are used where a result arrives through the event loop, and
// immediate checks where the action itself must have stored it.
class DataPanelsTest : public DataPanelFixture
{
protected:
    // The nodes are made while the fixture is constructed: after the suite has registered the node
    // kinds and after the base class has created `project`, but before SetUp() installs the
    // keychain.
    std::shared_ptr<DocumentNode> document = addNode<DocumentNode>(*project);
    std::shared_ptr<CollectionNode> collection = addNode<CollectionNode>(*project);
    std::shared_ptr<PathNode> path = addNode<PathNode>(*project);
    std::shared_ptr<FileNode> file = addNode<FileNode>(*project);

    Document storedDocument() const { return document->documentProperty()->value().document; }
    std::shared_ptr<OptionHolder> documentOptions() const
    {
        return document->documentProperty()->value().options;
    }
    // Lists each stored row as "key=value", in stored order. Descriptions and flags are left out,
    // so tests that care about them read the elements themselves.
    QStringList storedRows() const
    {
        QStringList rows;
        for (const auto &row : collection->collectionProperty()->value().collection.elements)
            rows.append(row->key() + QLatin1Char('=') + row->value());
        return rows;
    }
    QString option(const std::shared_ptr<OptionHolder> &holder, const QString &key) const
    {
        // The marker keeps an option that was never stored apart from one stored as an empty
        // string.
        return holder->stringValue(key).value_or(QStringLiteral("<none>"));
    }

    // Runs the project on a thread of its own, as the runner does, and waits for its end.
    void runOnAnotherThread()
    {
        // The join blocks the calling thread, so its event loop does not run meanwhile. When this
        // returns the node already holds the run's result but the open panel has not yet handled
        // the news, and the tests of conflicting edits depend on that gap.
        std::thread run([this] { runProject(project); });
        run.join();
    }

    // Types at the end of an editor.
    static void typeAtEnd(QWidget *editor, const QString &text)
    {
        // Ctrl+End goes to the end of the whole text, so existing content is extended and never
        // replaced.
        editor->setFocus();
        QTest::keyClick(editor, Qt::Key_End, Qt::ControlModifier);
        QTest::keyClicks(editor, text);
    }
};

// Clicks into a cell of the collection editor and types into the editor that opens there.
void typeIntoCell(BoundCollectionEditor *editor, int row, int column, const QString &text)
{
    // The cell's editor stays open on return, and callers go on typing into the focus widget. A
    // failed assertion leaves only this helper, not the test that called it.
    CollectionEditorTable *table = editor->tableView();
    const QRect cell = table->visualRect(table->model()->index(row, column));
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, cell.center());
    QWidget *field = QApplication::focusWidget();
    ASSERT_TRUE(field && table->isAncestorOf(field));
    QTest::keyClicks(field, text);
}

} // namespace

TEST_F(DataPanelsTest, EachControlStoresWhatItShowsAndReportsTheEdit)
{
    // One control to try: `drive` works the shown panel, and `check` then reads the node. An
    // assertion that fails inside either function ends that function only; the loop below goes on
    // with the next steps.
    struct Case
    {
        const char *name;
        std::shared_ptr<Node> node;
        std::function<void(InspectableController *)> drive;
        std::function<void()> check;
    };
    const auto documentEditor = [](InspectableController *shown) {
        return dynamic_cast<DocumentNodeProperties *>(shown)->editorController();
    };
    // The cases share the fixture's nodes and run in the order listed, so each starts from what
    // the earlier ones stored. The two cases after "collection row" need the row it typed, for
    // example.
    const Case cases[] = {
        {"document text", document,
         [&](InspectableController *shown) {
             typeAtEnd(documentEditor(shown)->textView(), QStringLiteral("hello"));
         },
         [&] {
             // Typed text is stored only after a short pause in typing, so this check waits for
             // it. The cases that use a selector check at once.
             QTRY_COMPARE(storedDocument().body, QStringLiteral("hello"));
             // Storing an edit also marks the document with the display name of the node that
             // holds it.
             EXPECT_EQ(storedDocument().createdBy, document->displayName());
         }},
        {"document language", document,
         [&](InspectableController *shown) {
             pick(documentEditor(shown)->toolbar()->languageSelector(), QStringLiteral("JSON"));
         },
         [&] { EXPECT_EQ(storedDocument().language, DocumentLang::JSON); }},
        {"document encoding", document,
         [&](InspectableController *shown) {
             // The selector lists encodings by their IANA names, so the title to pick is taken
             // from the encoding itself.
             pick(documentEditor(shown)->toolbar()->encodingSelector(),
                  *StringEncoding::isoLatin1.ianaName());
         },
         [&] { EXPECT_EQ(storedDocument().encoding, StringEncoding::isoLatin1); }},
        {"document line ending", document,
         [&](InspectableController *shown) {
             typeAtEnd(documentEditor(shown)->textView(), QStringLiteral("a"));
             QTest::keyClick(documentEditor(shown)->textView(), Qt::Key_Return);
             QTest::keyClicks(documentEditor(shown)->textView(), QStringLiteral("b"));
             // Picking the line ending must also carry along the text typed just before it, since
             // the check does not wait. The editor's single line break is then stored as "\r\n".
             // The body still begins with the "hello" of the first case, so only its end is
             // compared.
             pick(documentEditor(shown)->toolbar()->lineEndingSelector(), QStringLiteral("CRLF"));
         },
         [&] {
             EXPECT_EQ(storedDocument().lineEnding, DocumentLineEnding::CRLF);
             EXPECT_TRUE(storedDocument().body.endsWith(QStringLiteral("a\r\nb")));
         }},
        {"document flags", document,
         [&](InspectableController *shown) {
             ManagedEditorToolbar *toolbar = documentEditor(shown)->toolbar();
             QTest::mouseClick(toolbar->flagButton(), Qt::LeftButton);
             QWidget *popover = toolbar->flagPopover();
             ASSERT_TRUE(popover);
             auto *box = popover->findChild<QCheckBox *>(QStringLiteral("wrapCheck"));
             ASSERT_TRUE(box && box->isVisible());
             // A check box reacts to clicks on its indicator and label, not on the empty space
             // beside them. Aiming 6 pixels from the left edge hits the indicator however wide the
             // popover makes the box.
             QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(6, box->height() / 2));
         },
         [&] {
             // Wrapping was on before the click, so switching it off leaves the other two flags in
             // their order.
             EXPECT_EQ(storedDocument().flags,
                       (QList<OptionFlag>{OptionFlag::variable, OptionFlag::autoPair}));
         }},
        {"document infer check box", document,
         [&](InspectableController *shown) {
             clickCheckBox(shown->findChild<OptionHolderButton *>(
                 DocumentPropertyWrapper::inferContentTypeAndEncodingKey));
         },
         [&] {
             // One click stores "0", so this option starts out ticked. The auto format option
             // below goes the other way and ends at "1".
             EXPECT_EQ(
                 option(documentOptions(), DocumentPropertyWrapper::inferContentTypeAndEncodingKey),
                 QStringLiteral("0"));
         }},
        {"document auto format check box", document,
         [&](InspectableController *shown) {
             clickCheckBox(shown->findChild<OptionHolderButton *>(
                 DocumentPropertyWrapper::autoFormatInputKey));
         },
         [&] {
             EXPECT_EQ(option(documentOptions(), DocumentPropertyWrapper::autoFormatInputKey),
                       QStringLiteral("1"));
         }},
        {"collection overwrite check box", collection,
         [&](InspectableController *shown) {
             clickCheckBox(shown->findChild<OptionHolderButton *>(
                 CollectionPropertyWrapper::overwriteExistingKeysKey));
         },
         [&] {
             EXPECT_EQ(option(collection->collectionProperty()->value().options,
                              CollectionPropertyWrapper::overwriteExistingKeysKey),
                       QStringLiteral("0"));
         }},
        {"collection row", collection,
         [&](InspectableController *shown) {
             auto *editor = dynamic_cast<CollectionNodeProperties *>(shown)->editorController();
             typeIntoCell(editor, 0, CollectionEditorModel::KeyColumn, QStringLiteral("Accept"));
             // Tab closes the key cell and opens the value cell, which then has the focus for the
             // next keys.
             QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
             QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("text/plain"));
         },
         [&] { EXPECT_EQ(storedRows(), QStringList{"Accept=text/plain"}); }},
        {"collection row switched off", collection,
         [&](InspectableController *shown) {
             CollectionEditorTable *table =
                 dynamic_cast<CollectionNodeProperties *>(shown)->editorController()->tableView();
             // The options cell paints its check box and gear instead of holding widgets, so the
             // click position comes from the same delegate that lays them out.
             const QRect options =
                 table->visualRect(table->model()->index(0, CollectionEditorModel::OptionsColumn));
             QTest::mouseClick(table->viewport(), Qt::LeftButton, {},
                               CollectionCellDelegate::checkRect(options).center());
         },
         [&] {
             const auto rows = collection->collectionProperty()->value().collection.elements;
             ASSERT_EQ(rows.size(), 1);
             EXPECT_FALSE(rows.first()->hasFlag(OptionFlag::enabled));
         }},
        {"collection row made secure", collection,
         [&](InspectableController *shown) {
             auto *editor = dynamic_cast<CollectionNodeProperties *>(shown)->editorController();
             CollectionEditorTable *table = editor->tableView();
             const QRect options =
                 table->visualRect(table->model()->index(0, CollectionEditorModel::OptionsColumn));
             // The gear sits in the same cell as the check box but opens a popover with the row's
             // other flags.
             QTest::mouseClick(table->viewport(), Qt::LeftButton, {},
                               CollectionCellDelegate::gearRect(options).center());
             ASSERT_TRUE(editor->flagsPopover());
             auto *secure = editor->flagsPopover()->findChild<QAbstractButton *>(
                 QStringLiteral("secureCheck"));
             ASSERT_TRUE(secure);
             clickCheckBox(secure);
         },
         [&] {
             const auto rows = collection->collectionProperty()->value().collection.elements;
             ASSERT_EQ(rows.size(), 1);
             EXPECT_TRUE(rows.first()->hasFlag(OptionFlag::secure));
             // Marking the row secure must leave its value readable here, unchanged from what an
             // earlier case typed.
             EXPECT_EQ(rows.first()->value(), QStringLiteral("text/plain"));
         }},
        {"path type", path,
         [&](InspectableController *shown) {
             pick(dynamic_cast<PathNodeProperties *>(shown)->typePopUp(), QStringLiteral("XPath"));
         },
         [&] { EXPECT_EQ(path->pathProperty()->value().type, PathType::XPath); }},
        {"path query", path,
         [&](InspectableController *shown) {
             typeAtEnd(dynamic_cast<PathNodeProperties *>(shown)->queryEditor(),
                       QStringLiteral("$.a"));
         },
         [&] {
             // The query is kept as a full document with settings of its own. The case before this
             // one set the type to XPath, and "$.a" is still stored as typed: storing does not
             // test the text against the type.
             const Document query = path->pathProperty()->value().path;
             EXPECT_EQ(query.body, QStringLiteral("$.a"));
             EXPECT_EQ(query.language, DocumentLang::RegEx);
             EXPECT_EQ(query.encoding, StringEncoding::utf8);
             EXPECT_EQ(query.lineEnding, DocumentLineEnding::LF);
             EXPECT_EQ(query.flags,
                       (QList<OptionFlag>{OptionFlag::variable, OptionFlag::autoPair}));
         }},
        {"path flags", path,
         [&](InspectableController *shown) {
             auto *toolbar = dynamic_cast<PathNodeProperties *>(shown)->toolbar();
             QTest::mouseClick(toolbar->flagButton(), Qt::LeftButton);
             QWidget *popover = toolbar->flagPopover();
             ASSERT_TRUE(popover);
             auto *box = popover->findChild<QCheckBox *>(QStringLiteral("variablesCheck"));
             ASSERT_TRUE(box && box->isVisible());
             QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(6, box->height() / 2));
         },
         [&] {
             // With variables switched off nothing in the query would be substituted, so the
             // editor must stop offering completions as well. The check reaches the editor through
             // `panel`, which is why the loop destroys the panel only after checking.
             EXPECT_EQ(path->pathProperty()->value().path.flags,
                       QList<OptionFlag>{OptionFlag::autoPair});
             EXPECT_FALSE(dynamic_cast<PathNodeProperties *>(panel.get())
                              ->queryEditor()
                              ->enableAutoComplete());
         }},
        {"file form key", file,
         [&](InspectableController *shown) {
             // Option fields carry their option key as object name, which is how this one is found
             // without an accessor.
             auto *field = shown->findChild<QLineEdit *>(FilePropertyWrapper::formKeyKey);
             ASSERT_TRUE(field && field->isVisible());
             field->setFocus();
             QTest::keyClicks(field, QStringLiteral("upload"));
         },
         [&] {
             EXPECT_EQ(
                 option(file->fileProperty()->value().options, FilePropertyWrapper::formKeyKey),
                 QStringLiteral("upload"));
         }},
        {"file mode", file,
         [&](InspectableController *shown) {
             // This case has to come after the form key one: in Write mode the form key row is
             // hidden, and that case needs its field visible.
             pick(dynamic_cast<FileNodeProperties *>(shown)->modePopUp(), QStringLiteral("Write"));
         },
         [&] { EXPECT_EQ(file->fileProperty()->value().mode, FileMode::Write); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        InspectableController *shown = show<InspectableController>(c.node);
        ASSERT_TRUE(shown);
        // Attached after the panel is shown, so only signals caused by driving it are counted.
        QSignalSpy edited(shown, &InspectableController::documentEdited);
        c.drive(shown);
        c.check();
        // Only more than zero is required, because one drive can report several edits: typing
        // sends many keys, and picking walks through the items above the wanted one.
        EXPECT_GT(edited.count(), 0);
        panel.reset();
    }
}

TEST_F(DataPanelsTest, FileOptionsOfWriteModeAreStored)
{
    FilePropertyWrapper write = file->fileProperty()->value();
    // The mode is set before the panel is shown because the file name field appears only when
    // writing.
    write.mode = FileMode::Write;
    file->fileProperty()->setValue(write);
    auto *shown = show<FileNodeProperties>(file);
    QSignalSpy edited(shown, &InspectableController::documentEdited);
    auto *name = shown->findChild<UlvoTextField *>(FilePropertyWrapper::filenameKey);
    ASSERT_TRUE(name && name->isVisible());
    name->setFocus();
    QTest::keyClicks(name, QStringLiteral("out.json"));
    clickCheckBox(
        shown->findChild<OptionHolderButton *>(FilePropertyWrapper::overwriteExistingKey));
    const auto options = file->fileProperty()->value().options;
    EXPECT_EQ(option(options, FilePropertyWrapper::filenameKey), QStringLiteral("out.json"));
    // The file name is stored with the flag that lets variables be used in it, although nobody set
    // that flag here.
    EXPECT_EQ(options->flags(FilePropertyWrapper::filenameKey),
              QList<OptionFlag>{OptionFlag::variable});
    EXPECT_EQ(option(options, FilePropertyWrapper::overwriteExistingKey), QStringLiteral("1"));
    // At least two reports, as both the text field and the check box were used.
    EXPECT_GT(edited.count(), 1);
}

TEST_F(DataPanelsTest, APanelShownAndHiddenUntouchedLeavesTheFileAsItWas)
{
    // The values are chosen so that a panel writing back its own view would change them: CRLF line
    // breaks, UTF-16 text and a remembered caret position.
    DocumentPropertyWrapper settings = document->documentProperty()->value();
    settings.document = Document(DocumentLang::JSON, QStringLiteral("{\r\n  \"a\": 1\r\n}"),
                                 StringEncoding::utf16LittleEndian);
    settings.document.lineEnding = DocumentLineEnding::CRLF;
    settings.document.lastEditPosition = 5;
    document->documentProperty()->setValue(settings);
    CollectionPropertyWrapper rows = collection->collectionProperty()->value();
    // The second row has a description but neither key nor value. Editing the table drops such
    // rows, so its survival shows that nothing was written back.
    rows.collection.elements = {std::make_shared<QvCollectionElement>("a", "1", "first"),
                                std::make_shared<QvCollectionElement>("", "", "blank")};
    collection->collectionProperty()->setValue(rows);
    PathNodePropertyWrapper query = path->pathProperty()->value();
    query.path.body = QStringLiteral("//item");
    query.type = PathType::XPath;
    path->pathProperty()->setValue(query);
    FilePropertyWrapper foreign = file->fileProperty()->value();
    // A location with no recorded choice behind it. The panel asks for a new choice in this state,
    // but showing that must not clear the stored URL.
    foreign.url = QUrl::fromLocalFile(QStringLiteral("/etc/passwd"));
    file->fileProperty()->setValue(foreign);

    // Comparing whole files catches any changed field, and relies on an unchanged project being
    // encoded to the same bytes each time.
    const QByteArray before = savedFile();
    ASSERT_FALSE(before.isEmpty());
    for (const std::shared_ptr<Node> &node :
         {std::shared_ptr<Node>(document), std::shared_ptr<Node>(collection),
          std::shared_ptr<Node>(path), std::shared_ptr<Node>(file)}) {
        SCOPED_TRACE(nodeTypeName(node->nodeType()).toStdString());
        InspectableController *shown = show<InspectableController>(node);
        QSignalSpy edited(shown, &InspectableController::documentEdited);
        // Hiding, showing again, committing and destroying are the moments at which a panel may
        // store pending work. With no edit made, each of them has to write nothing.
        shown->hide();
        shown->show();
        shown->commitEdits();
        panel.reset();
        // Counted after the panel is gone, so an edit reported during its destruction would be
        // caught too. The spy may outlive the object it watches.
        EXPECT_EQ(edited.count(), 0);
        EXPECT_EQ(savedFile(), before);
    }
}

TEST_F(DataPanelsTest, ARunRightAfterTypingUsesTheQueryOnScreen)
{
    // Port 0 of the path node takes the input and port 2, read below, gives the result.
    auto input = feedInto(*project, path->ports().at(0));
    input->runPayloads.append(std::make_shared<DocumentPayload>(
        Document(DocumentLang::JSON, QStringLiteral(R"({"a": [1, 2]})"), StringEncoding::utf8)));
    auto *shown = show<PathNodeProperties>(path);
    typeAtEnd(shown->queryEditor(), QStringLiteral("$.a[1]"));
    // The panel stays on screen: no hide, no commit before the run.
    ASSERT_TRUE(shown->isVisible());
    grabToScreens(shown, QStringLiteral("path-panel"));
    runProject(project);
    const auto output = project->messageBus().firstMessage(*path->ports().at(2));
    ASSERT_TRUE(output);
    const auto result = std::dynamic_pointer_cast<const DocumentPayload>(output->payload);
    ASSERT_TRUE(result);
    // Index 1 of [1, 2] is the value 2, and the match is posted wrapped in an array. simplified()
    // folds the line breaks and indentation of the formatted JSON into single blanks.
    EXPECT_EQ(result->data().body.simplified(), QStringLiteral("[ 2 ]"));
}

TEST_F(DataPanelsTest, ARunRightAfterTypingPostsTheDocumentOnScreen)
{
    auto *shown = show<DocumentNodeProperties>(document);
    typeAtEnd(shown->editorController()->textView(), QStringLiteral("typed just now"));
    // What Run does first; the typing pause has not passed yet.
    shown->commitEdits();
    // The node is executed directly, with no runner that could commit the panel's edits, so the
    // commit above is what brings the typed text into the node.
    const NodeResult result = document->execute(*project, nullptr);
    ASSERT_EQ(result.messages.size(), 1);
    const auto posted =
        std::dynamic_pointer_cast<const DocumentPayload>(result.messages.first().payload);
    ASSERT_TRUE(posted);
    EXPECT_EQ(posted->data().body, QStringLiteral("typed just now"));
}

TEST_F(DataPanelsTest, BracketsTypedAtNormalSpeedReachTheRunAsTyped)
{
    // A key every 10 ms, with the event loop running in between, as a quick typist's keys come.
    const auto typeSlowly = [](QWidget *editor, const QString &text) {
        // Typing without a delay could hide faults that appear only when the editor handles events
        // between keys. The delay lets such work happen after each bracket.
        editor->setFocus();
        QTest::keyClick(editor, Qt::Key_End, Qt::ControlModifier);
        QTest::keyClicks(editor, text, Qt::NoModifier, 10);
    };
    // Nested brackets and quotes of each kind: with pairs completed automatically, each closing
    // character typed must step over the one already inserted, or the text would end up with
    // duplicates.
    const QString json = QStringLiteral(R"({"a": [{"b": "x"}, {"b": [1]}]})");
    auto *documentPanel = show<DocumentNodeProperties>(document);
    typeSlowly(documentPanel->editorController()->textView(), json);
    documentPanel->commitEdits();
    EXPECT_EQ(storedDocument().body, json);
    // value(0) gives a default message when the list is empty, so a missing message fails the
    // assertion below instead of reading past the end.
    const auto posted = std::dynamic_pointer_cast<const DocumentPayload>(
        document->execute(*project, nullptr).messages.value(0).payload);
    ASSERT_TRUE(posted);
    EXPECT_EQ(posted->data().body, json);
    // No language was picked in the panel, so it has to be recognised from the text.
    EXPECT_EQ(posted->data().language, DocumentLang::JSON) << "typed JSON goes out as JSON";

    // The document's output feeds the path's input from here on, so the run below sends the typed
    // JSON through the typed query.
    project->appendLink(Link::make(document->ports().at(2), path->ports().at(0)).value());
    auto *pathPanel = show<PathNodeProperties>(path);
    typeSlowly(pathPanel->queryEditor(), QStringLiteral("$.a[*].b"));
    EXPECT_EQ(pathPanel->queryEditor()->text(), QStringLiteral("$.a[*].b"));
    EXPECT_EQ(path->pathProperty()->value().path.body, QStringLiteral("$.a[*].b"));
    runProject(project);
    const auto output = project->messageBus().firstMessage(*path->ports().at(2));
    ASSERT_TRUE(output);
    const auto result = std::dynamic_pointer_cast<const DocumentPayload>(output->payload);
    ASSERT_TRUE(result);
    // The two elements of "a" hold "x" and [1] under "b", so the result lists a string and a
    // nested array in source order.
    EXPECT_EQ(result->data().body.simplified(), QStringLiteral(R"([ "x", [ 1 ] ])"));
}

TEST_F(DataPanelsTest, ARunsSetIsShownAtOnceAndNeverOverwrittenByEditsMadeBeforeIt)
{
    // The feed posts its payload to the document's input at each run, which makes the run itself
    // set the document while the panel is open.
    auto set = feedInto(*project, document->ports().at(0));
    set->runPayloads.append(std::make_shared<DocumentPayload>(
        Document(DocumentLang::Text, QStringLiteral("from the run"), StringEncoding::utf8)));
    auto *shown = show<DocumentNodeProperties>(document);
    EditorView *editor = shown->editorController()->textView();
    typeAtEnd(editor, QStringLiteral("mine"));
    // Waits until the text is stored. With the typing still pending, the first run below would
    // meet unstored edits and raise the question that only the second run is meant to raise.
    QTRY_COMPARE(storedDocument().body, QStringLiteral("mine"));

    // Stored edits: the run's document replaces them, and the panel shows it at once.
    runOnAnotherThread();
    // Waiting also runs the event loop, which is what lets the panel notice the write made on the
    // other thread.
    QTRY_COMPARE(editor->toPlainText(), QStringLiteral("from the run"));
    EXPECT_FALSE(shown->runResultBar()->isVisible());
    // The panel has caught up with the node, so there is nothing left to settle.
    EXPECT_FALSE(document->documentProperty()->isStale());

    // Typing before the panel has seen the run's write: the edits stay on screen, unstored.
    runOnAnotherThread();
    // This run posted the same text as the one before, yet it still counts as a newer write. The
    // typed words are therefore based on an older state and may not be stored silently.
    typeAtEnd(editor, QStringLiteral(" and mine"));
    QTRY_VERIFY(shown->runResultBar()->isVisible());
    EXPECT_TRUE(shown->hasUnstoredEdits());
    EXPECT_EQ(editor->toPlainText(), QStringLiteral("from the run and mine"));
    // Screen and node now differ on purpose: the editor holds the run's text plus the addition,
    // the node only the run's text.
    EXPECT_EQ(storedDocument().body, QStringLiteral("from the run"));
    grabToScreens(shown, QStringLiteral("document-panel-run-result"));
    // A commit (a save, another run) stores nothing over the run's document either.
    shown->commitEdits();
    EXPECT_EQ(storedDocument().body, QStringLiteral("from the run"));

    // Created after the conflict arose, so the single edit counted below is the one reported for
    // the Keep button.
    QSignalSpy edited(shown, &InspectableController::documentEdited);
    QTest::mouseClick(shown->runResultBar()->keepButton(), Qt::LeftButton);
    // Keep stores the full text of the editor, not just the part typed after the run.
    EXPECT_EQ(storedDocument().body, QStringLiteral("from the run and mine"));
    EXPECT_FALSE(shown->runResultBar()->isVisible());
    EXPECT_EQ(edited.count(), 1);

    // The other answer drops the edits for the run's document.
    set->runPayloads = {std::make_shared<DocumentPayload>(
        Document(DocumentLang::Text, QStringLiteral("second run"), StringEncoding::utf8))};
    // The editor still shows the kept text when "!" is typed, because the panel has not yet
    // handled this run. That creates the conflict again.
    runOnAnotherThread();
    typeAtEnd(editor, QStringLiteral("!"));
    QTRY_VERIFY(shown->runResultBar()->isVisible());
    QTest::mouseClick(shown->runResultBar()->loadButton(), Qt::LeftButton);
    // Loading discards both the "!" and the text kept earlier, as the run's document replaces the
    // whole content.
    EXPECT_EQ(editor->toPlainText(), QStringLiteral("second run"));
    EXPECT_EQ(storedDocument().body, QStringLiteral("second run"));
    EXPECT_FALSE(shown->hasUnstoredEdits());
}

TEST_F(DataPanelsTest, ARunsSetOfRowsIsShownAtOnceAndUnstoredRowsAreKept)
{
    auto set = feedInto(*project, collection->ports().at(0));
    set->runPayloads.append(std::make_shared<CollectionPayload>(
        QvCollection{QvCollectionType::dictionary,
                     {std::make_shared<QvCollectionElement>("run", "1", QString())}}));
    auto *shown = show<CollectionNodeProperties>(collection);
    BoundCollectionEditor *editor = shown->editorController();
    typeIntoCell(editor, 0, CollectionEditorModel::KeyColumn, QStringLiteral("mine"));
    // Rows are stored as they are typed, so this needs no wait, unlike the document's text.
    ASSERT_EQ(storedRows(), QStringList{"mine="});
    // Reads the rows as the table would store them, which lets the test compare what is on screen
    // with what is in the node.
    const auto shownKeys = [&] {
        QStringList keys;
        for (const auto &row : editor->makeElements().elements)
            keys.append(row->key());
        return keys;
    };

    runOnAnotherThread();
    // The typed row is gone because it had been stored and the run then replaced the stored rows.
    // The blank row for typing is not among these keys.
    QTRY_COMPARE(shownKeys(), QStringList{"run"});
    EXPECT_EQ(storedRows(), QStringList{"run=1"});

    runOnAnotherThread();
    // Row 1 is the blank row below the run's single row. The panel has not yet handled the second
    // run, so the new row conflicts with it.
    typeIntoCell(editor, 1, CollectionEditorModel::KeyColumn, QStringLiteral("late"));
    QTRY_VERIFY(shown->runResultBar()->isVisible());
    EXPECT_EQ(shownKeys(), (QStringList{"run", "late"}));
    // While the question is open the late row exists only on screen.
    EXPECT_EQ(storedRows(), QStringList{"run=1"});
    grabToScreens(shown, QStringLiteral("collection-panel-run-result"));
    QTest::mouseClick(shown->runResultBar()->keepButton(), Qt::LeftButton);
    // Keep stores the whole table, so the run's row is retained and the late one follows it with
    // an empty value.
    EXPECT_EQ(storedRows(), (QStringList{"run=1", "late="}));
}

TEST_F(DataPanelsTest, DocumentPanelRestoresTheCaretAndHidesItsGrid)
{
    DocumentPropertyWrapper settings = document->documentProperty()->value();
    settings.document.body = QStringLiteral("0123456789");
    document->documentProperty()->setValue(settings);
    auto *shown = show<DocumentNodeProperties>(document);
    EditorView *editor = shown->editorController()->textView();
    editor->setFocus();
    // From the start of the text, four steps right put the caret at position 4 of the ten
    // characters.
    QTest::keyClick(editor, Qt::Key_Home, Qt::ControlModifier);
    for (int i = 0; i < 4; ++i)
        QTest::keyClick(editor, Qt::Key_Right);
    // Hiding the panel is what records the caret position, as text in the node's options.
    shown->hide();
    EXPECT_EQ(option(documentOptions(), DocumentPropertyWrapper::cursorPositionKey),
              QStringLiteral("4"));
    // Elsewhere meanwhile: the caret moves, the stored place does not.
    QTest::keyClick(editor, Qt::Key_End);
    shown->show();
    // End had moved the caret to position 10, so reaching 4 proves that it came from the stored
    // option. The position is restored through the event loop, hence the wait.
    QTRY_COMPARE(editor->textCursor().position(), 4);

    // The toolbar's expand button hides the grid and shows it again.
    QToolButton *expand = shown->editorController()->toolbar()->expandButton();
    ASSERT_TRUE(expand && expand->isVisible());
    QTest::mouseClick(expand, Qt::LeftButton);
    // isHidden() tells whether the grid itself was hidden, regardless of whether its parents are
    // visible.
    EXPECT_TRUE(shown->gridController()->isHidden());
    grabToScreens(shown, QStringLiteral("document-panel-expanded"));
    QTest::mouseClick(expand, Qt::LeftButton);
    EXPECT_FALSE(shown->gridController()->isHidden());

    // Dragging the divider marks the node resized, so it opens with its grid from then on.
    QSignalSpy edited(shown, &InspectableController::documentEdited);
    // The divider moves by 30 points, and the spy created just before counts this as exactly one
    // edit. The expand clicks above are outside that count.
    dragDivider(shown->split(), 30);
    EXPECT_EQ(option(documentOptions(), DocumentPropertyWrapper::hasBeenResizedKey),
              QStringLiteral("1"));
    EXPECT_EQ(edited.count(), 1);
    grabToScreens(shown, QStringLiteral("document-panel"));
}

TEST_F(DataPanelsTest, DocumentPanelFollowsTheEditorSettings)
{
    // The settings object is shared by the whole process, so values left behind here are seen by
    // later tests in the same run. Setting the option alone is not enough: open panels react to
    // the notification that follows.
    const auto setting = [](QLatin1String key, bool on) {
        // Announced as a save announces it, without writing the settings file that other
        // test processes read at the same time.
        GlobalSettings::shared().options()->setBool(on, key);
        emit Notifications::shared().globalSettingChanged(key);
    };
    setting(globaloptions::kEditorAlwaysOpenMaximized, true);
    // Built through the registry and not with show(), so that the panel is already visible when it
    // receives its node.
    panel = PanelRegistry::propertiesPanel(NodeType::Document);
    panel->show();
    panel->inspect(document, project);
    auto *shown = dynamic_cast<DocumentNodeProperties *>(panel.get());
    EXPECT_TRUE(shown->gridController()->isHidden()) << "never resized: opens maximized";
    panel.reset();
    // The mark is set on the node while the setting is still on: a node whose divider was once
    // moved opens with its grid regardless of the setting.
    documentOptions()->setString(QStringLiteral("1"), DocumentPropertyWrapper::hasBeenResizedKey);
    shown = show<DocumentNodeProperties>(document);
    EXPECT_FALSE(shown->gridController()->isHidden());
    setting(globaloptions::kEditorAlwaysOpenMaximized, false);

    DocumentPropertyWrapper settings = document->documentProperty()->value();
    settings.document.language = DocumentLang::JSON;
    document->documentProperty()->setValue(settings);
    panel.reset();
    shown = show<DocumentNodeProperties>(document);
    typeAtEnd(shown->editorController()->textView(), QStringLiteral("12"));
    // Counted before the extra formats are enabled, as the reference for both changes below.
    const int basic = shown->editorController()->toolbar()->languageSelector()->count();
    setting(globaloptions::kEditorEnableAdditionalFormats, true);
    // Fetched again, not reused: a change of the language list makes the editor anew, and pointers
    // taken before it are no longer valid.
    QComboBox *languages = shown->editorController()->toolbar()->languageSelector();
    EXPECT_GT(languages->count(), basic + 1);
    // The node was set to JSON before the typing, but by now selector and node both say Text. They
    // have to agree after the list is rebuilt.
    EXPECT_EQ(languages->currentText(), QStringLiteral("Text"));
    EXPECT_EQ(storedDocument().language, DocumentLang::Text);
    EXPECT_EQ(shown->editorController()->textView()->toPlainText(), QStringLiteral("12"))
        << "the text stays";
    setting(globaloptions::kEditorEnableAdditionalFormats, false);
    EXPECT_EQ(shown->editorController()->toolbar()->languageSelector()->count(), basic);

    setting(globaloptions::kIndentWrappedLines, true);
    EXPECT_TRUE(shown->editorController()->editorManager()->shouldIndent());
    setting(globaloptions::kIndentWrappedLines, false);
    EXPECT_FALSE(shown->editorController()->editorManager()->shouldIndent());

    // Brace marks follow in the same editor, so what was typed stays undoable.
    ManagedEditorController *editor = shown->editorController();
    // Taken only after the last change of the language list, so these pointers stay valid to the
    // end. The brace setting must not replace the editor, which is checked below.
    EditorView *view = editor->textView();
    setting(globaloptions::kEditorHighlightMatchingBraces, true);
    typeAtEnd(view, QStringLiteral("[1"));
    // Typing "[" also inserted "]" and left the caret between the two. End moves it behind the
    // closing bracket, where the pair is marked.
    QTest::keyClick(view, Qt::Key_End);
    ASSERT_EQ(view->text(), QStringLiteral("12[1]"));
    // In "12[1]" the characters count from 0, so the opening bracket is at 2 and the closing one
    // at 4.
    ASSERT_EQ(view->matchingBraceMarks(), (std::vector<int>{2, 4}));
    setting(globaloptions::kEditorHighlightMatchingBraces, false);
    EXPECT_EQ(shown->editorController(), editor);
    EXPECT_TRUE(view->matchingBraceMarks().empty());
    setting(globaloptions::kEditorHighlightMatchingBraces, true);
    // The marks return without a key press or caret movement, just from the setting.
    EXPECT_EQ(view->matchingBraceMarks(), (std::vector<int>{2, 4}));
    ASSERT_TRUE(view->document()->isUndoAvailable());
    // Undoes everything the history holds, with ten steps as a limit so that a faulty history
    // cannot loop forever. What remains is "12", the text this editor was made with.
    for (int step = 0; step < 10 && view->document()->isUndoAvailable(); ++step)
        QTest::keyClick(view, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(view->text(), QStringLiteral("12"));

    // What the user sees follows the indent setting: where a wrapped line's second line starts.
    // The editor made again for the languages shows once the event loop has run.
    QTRY_VERIFY(view->isVisible());
    // An empty string types nothing; the call just takes the focus and moves the caret to the end.
    typeAtEnd(view, QString());
    QTest::keyClick(view, Qt::Key_Return);
    // Two blanks followed by 200 letters without a break: too long for the panel, so the block
    // must wrap, and the blanks give it an indentation to measure.
    QTest::keyClicks(view, QStringLiteral("  ") + QString(200, u'w'));
    const QTextBlock block = view->document()->lastBlock();
    // Gives the left edge of the block's second visual line. It waits until wrapping has produced
    // one, and calls blockRect() with its result discarded before reading the line's position.
    const auto continuationX = [&] {
        EXPECT_TRUE(QTest::qWaitFor([&] { return block.layout()->lineCount() > 1; }, 2000));
        (void)view->blockRect(block);
        return block.layout()->lineAt(1).x();
    };
    const qreal margin = view->document()->documentMargin();
    setting(globaloptions::kIndentWrappedLines, true);
    // Under the first character after the line's two blanks, one tab width further in.
    EXPECT_NEAR(continuationX(), block.layout()->lineAt(0).cursorToX(2) + codeCharacterWidth(),
                1.0);
    grabToScreens(shown, QStringLiteral("document-panel-wrapped-indented"));
    setting(globaloptions::kIndentWrappedLines, false);
    // Without indentation the continuation starts at the document's own margin. The tolerance of
    // one pixel absorbs fractional character widths.
    EXPECT_NEAR(continuationX(), margin, 1.0);
    setting(globaloptions::kIndentWrappedLines, true);
}

TEST_F(DataPanelsTest, CollectionPanelKeepsSealedRowsAndDropsBlankOnes)
{
    // A secure value stored under a key this machine does not have reads empty but is data.
    auto sealed = QvCollectionElement::fromJson(*parseJson(R"({
        "key": "", "value": "bm90IGEgdmFsdWUgdGhpcyBtYWNoaW5lIGNhbiBvcGVu", "descr": "token",
        "id": "5B1A3A8E-8C43-4C71-9A56-7A5E9C2F0B11", "flags": [1, 3], "storeEncrypted": true})"));
    ASSERT_TRUE(sealed.ok());
    // Makes sure the row really is in the unreadable state; otherwise its survival below would
    // prove nothing.
    ASSERT_TRUE(sealed.value()->isSealed());
    CollectionPropertyWrapper rows = collection->collectionProperty()->value();
    rows.collection.elements = {sealed.value()};
    collection->collectionProperty()->setValue(rows);

    auto *shown = show<CollectionNodeProperties>(collection);
    BoundCollectionEditor *editor = shown->editorController();
    // The sealed row takes row 0, so row 1 is the blank one. The key is typed and then removed,
    // leaving a row that was edited but has no content.
    typeIntoCell(editor, 1, CollectionEditorModel::KeyColumn, QStringLiteral("k"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backspace);
    typeIntoCell(editor, 1, CollectionEditorModel::DescriptionColumn, QStringLiteral("only"));
    // Row 2 exists because row 1 was used. Its value consists of blanks only, which counts as no
    // value.
    typeIntoCell(editor, 2, CollectionEditorModel::ValueColumn, QStringLiteral("  "));
    const auto stored = collection->collectionProperty()->value().collection.elements;
    // Of the three rows touched or shown, only the sealed one is stored: its key is empty and its
    // value reads empty, so being sealed is what keeps it.
    ASSERT_EQ(stored.size(), 1) << "rows with neither key nor value are not stored";
    EXPECT_EQ(stored.first()->id(), QStringLiteral("5B1A3A8E-8C43-4C71-9A56-7A5E9C2F0B11"));
    EXPECT_TRUE(stored.first()->isSealed());
    grabToScreens(shown, QStringLiteral("collection-panel"));
}

TEST_F(DataPanelsTest, CollectionPanelRemembersItsDividerAndColumnsPerNode)
{
    auto *shown = show<CollectionNodeProperties>(collection);
    // Dragging up by 200 goes past the smallest height of the upper pane, which makes it collapse
    // to 0 instead of stopping.
    dragDivider(shown->split(), -200);
    const QList<int> sizes = shown->split()->sizes();
    ASSERT_EQ(sizes.first(), 0) << "the grid pane collapses";
    // The user drags the border between Key and Value to the right.
    QHeaderView *header = shown->editorController()->tableView()->horizontalHeader();
    const int keyWidth = header->sectionSize(CollectionEditorModel::KeyColumn);
    // The last pixel column inside the Key section, close enough to the border for the header to
    // start a resize and not a click on the section.
    const QPoint border(header->sectionViewportPosition(CollectionEditorModel::KeyColumn) +
                            keyWidth - 1,
                        header->height() / 2);
    QTest::mousePress(header->viewport(), Qt::LeftButton, {}, border);
    QTest::mouseMove(header->viewport(), border + QPoint(60, 0));
    QTest::mouseRelease(header->viewport(), Qt::LeftButton, {}, border + QPoint(60, 0));
    const int widened = header->sectionSize(CollectionEditorModel::KeyColumn);
    // Guards the comparisons below: had the drag failed, both nodes could show the same width.
    ASSERT_GT(widened, keyWidth);
    // Destroying the panel means the sizes seen later cannot simply be left over in its widgets.
    panel.reset();

    auto other = addNode<CollectionNode>(*project);
    shown = show<CollectionNodeProperties>(other);
    // A second collection node opens with its own layout, so neither the divider nor the column
    // width is shared between nodes of one kind.
    EXPECT_NE(shown->split()->sizes(), sizes);
    EXPECT_NE(shown->editorController()->tableView()->horizontalHeader()->sectionSize(
                  CollectionEditorModel::KeyColumn),
              widened);
    panel.reset();
    shown = show<CollectionNodeProperties>(collection);
    EXPECT_EQ(shown->split()->sizes(), sizes);
    EXPECT_EQ(shown->editorController()->tableView()->horizontalHeader()->sectionSize(
                  CollectionEditorModel::KeyColumn),
              widened);
}

TEST_F(DataPanelsTest, FileRowShowsOnlyAChoiceMadeHereForTheMode)
{
    const QString chosen = QDir::tempPath();
    FilePropertyWrapper settings = file->fileProperty()->value();
    // The mode has to be set before the choice is stored, because a choice is valid only for the
    // mode and the project it was made with.
    settings.mode = FileMode::Write;
    settings.storeBookmark(chosen, *project);
    file->fileProperty()->setValue(settings);
    auto *shown = show<FileNodeProperties>(file);
    EXPECT_EQ(shown->fileSelectView()->fileSelectField()->fullText(), chosen);
    EXPECT_EQ(shown->fileSelectModeLabel()->text(), QStringLiteral("Write to"));
    EXPECT_TRUE(shown->formKeyRow().isHidden());
    EXPECT_FALSE(shown->fileNameRow().isHidden());
    grabToScreens(shown, QStringLiteral("file-panel-write"));
    panel.reset();

    const struct
    {
        const char *name;
        std::function<void(FilePropertyWrapper &)> change;
    } foreign[] = {
        {"another project's choice",
         [&](FilePropertyWrapper &w) { w.storeBookmark(chosen, Project()); }},
        {"a plain location", [&](FilePropertyWrapper &w) { w.url = QUrl::fromLocalFile(chosen); }},
        {"a choice for the other mode", [&](FilePropertyWrapper &w) { w.mode = FileMode::Read; }},
    };
    for (const auto &c : foreign) {
        SCOPED_TRACE(c.name);
        // Each round starts from the valid settings with the choice removed, so the change under
        // test alone decides what the panel sees.
        FilePropertyWrapper changed = settings;
        changed.bookmarkData.reset();
        // This case keeps the choice made for Write and changes only the mode. The name is wrapped
        // in a std::string because comparing two character pointers would compare addresses.
        if (std::string(c.name) == "a choice for the other mode")
            changed.bookmarkData = settings.bookmarkData;
        c.change(changed);
        file->fileProperty()->setValue(changed);
        shown = show<FileNodeProperties>(file);
        // The field shows the request to choose again and not the path, even though all three
        // cases refer to the same existing directory.
        EXPECT_EQ(shown->fileSelectView()->fileSelectField()->fullText(),
                  FileNodeProperties::chooseAgain);
        EXPECT_EQ(shown->fileSelectView()->fileSelectField()->toolTip(),
                  FileNodeProperties::chooseAgainReason);
        EXPECT_TRUE(shown->fileSelectView()->selectButton()->isVisible());
        if (std::string(c.name) == "another project's choice")
            grabToScreens(shown, QStringLiteral("file-panel-choose-again"));
        panel.reset();
    }

    // Switching the mode forgets the choice; picking the same mode again changes nothing.
    file->fileProperty()->setValue(settings);
    shown = show<FileNodeProperties>(file);
    QSignalSpy edited(shown, &InspectableController::documentEdited);
    // Unlike the third case above, the mode is changed by the user here, and the panel then
    // removes the choice instead of keeping one that no longer fits.
    pick(shown->modePopUp(), QStringLiteral("Read"));
    EXPECT_FALSE(file->fileProperty()->value().bookmarkData);
    // With no choice and no location left the field is empty; the request to choose again is for
    // settings that still hold something unusable.
    EXPECT_TRUE(shown->fileSelectView()->fileSelectField()->fullText().isEmpty());
    EXPECT_EQ(shown->fileSelectModeLabel()->text(), QStringLiteral("Read from"));
    EXPECT_FALSE(shown->formKeyRow().isHidden());
    EXPECT_TRUE(shown->fileNameRow().isHidden());
    EXPECT_TRUE(shown->overwriteRow().isHidden());
    EXPECT_EQ(edited.count(), 1);
    pick(shown->modePopUp(), QStringLiteral("Read"));
    // pick() presses Home before looking for the title, so the steady count also shows that this
    // key leaves the popup on Read.
    EXPECT_EQ(edited.count(), 1);
    grabToScreens(shown, QStringLiteral("file-panel-read"));
}
