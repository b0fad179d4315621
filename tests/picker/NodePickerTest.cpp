// The picker driven as a user does: typing in its field, Up, Down and Return, the description
// beside the list, snippet edit and delete, dragging onto a canvas and the panel's frame.

#include "PickerFixture.h"

#include "canvas/CanvasDragData.h"
#include "canvas/SnippetDeleteConfirmation.h"
#include "canvas/SnippetSelectItemView.h"
#include "graph/Notifications.h"
#include "output/docs/DocLinks.h"
#include "picker/NodePickerWindowController.h"
#include "picker/PickerCatTypeTag.h"
#include "tests/support/ScreenGrab.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QMimeData>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QSet>
#include <QSettings>
#include <QTextBrowser>
#include <QTextCursor>
#include <QToolButton>

#include <algorithm>

using namespace ulvo;
using namespace ulvo::test;

namespace {

// Saves two snippets in a folder of its own and shows a picker that lists them after the node
// kinds. The picker asks for the snippets through a callback that reads the member `snippets`, so
// a test can change what the next listing returns by assigning to it.
class NodePickerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        registerShippedKinds();
        // The two snippets differ on purpose: this one has a markdown description and two
        // keywords, while the other has an empty description, for the cases where there is nothing
        // to show.
        loginPath = files.save(QStringLiteral("Login flow"),
                               QStringLiteral("Signs in and keeps the **token**."),
                               QStringLiteral("oauth session"));
        checksumPath = files.save(QStringLiteral("Checksum"), QString(), QStringLiteral("digest"));
        ASSERT_FALSE(loginPath.isEmpty());
        ASSERT_FALSE(checksumPath.isEmpty());
        // The order given here is the order in the list: "Login flow" first and "Checksum" last,
        // which the tests count on when they press Up to reach the end.
        snippets = files.list({QStringLiteral("Login flow"), QStringLiteral("Checksum")});
        picker = makePicker(QStringLiteral("target"));
        picker->resize(720, 520);
        picker->show();
        // Makes the window active from within Qt, so that the focus set next takes effect without
        // waiting for the window system.
        QApplication::setActiveWindow(picker.get());
        picker->filterTextField()->setFocus();
    }

    // The target says which canvas the picks are meant for. The folder and the provider are set
    // together because the picker lists from the provider but reads a snippet's text from its
    // file. The callback holds `this`, so the picker must not outlive the fixture.
    std::unique_ptr<NodePickerCollectionController> makePicker(const QString &target)
    {
        auto made = std::make_unique<NodePickerCollectionController>(target);
        made->setSnippetsFolder(files.folder);
        made->setSnippetProvider([this] { return snippets; });
        return made;
    }

    QLineEdit *field() const { return picker->filterTextField(); }
    // Even Up, Down and Return go to the field, which is where a user's keys arrive; the picker
    // has to pass them on to the list.
    void key(Qt::Key key) { QTest::keyClick(field(), key); }
    // Replaces what is in the field, letter by letter, so the filter runs for each prefix as it
    // does for a user. Calling it twice with the same text still goes through the empty field.
    void type(const QString &text)
    {
        field()->clear();
        QTest::keyClicks(field(), text);
    }
    // The index counts the entries that pass the filter, so it must be looked up in filteredItems
    // and not in items. -1 means no selection and gives an empty title.
    QString selectedTitle() const
    {
        const int index = picker->selectedItemIndex();
        return index < 0 ? QString() : picker->filteredItems()[index].title;
    }
    QString description() const { return picker->descriptionTextView()->toPlainText(); }
    // Finds a button by its object name whether it is visible or not; null if there is none of
    // that name.
    QToolButton *controlButton(const char *name) const
    {
        return picker->snippetEditControls()->findChild<QToolButton *>(QLatin1String(name));
    }
    // The section headings the list shows, top to bottom.
    QStringList headings() const
    {
        // Headings and entries share one model and differ in the value of RowKindRole, so that
        // role picks out the headings and the display text is then their title.
        const QAbstractItemModel *model = picker->collectionView()->model();
        QStringList shown;
        for (int row = 0; row < model->rowCount(); ++row) {
            const QModelIndex index = model->index(row, 0);
            if (index.data(PickerListModel::RowKindRole).toInt() ==
                int(PickerListModel::RowKind::header))
                shown << index.data().toString();
        }
        return shown;
    }

    SnippetFolder files;
    QString loginPath;
    QString checksumPath;
    // What the provider hands out. Changing it does not touch the files, and the files can change
    // without it; several tests use that difference.
    QList<PickerSnippet> snippets;
    // Declared last and so destroyed first, while the list its provider reads still exists.
    std::unique_ptr<NodePickerCollectionController> picker;
};

// A drag entering the view and dropped at once, as the application delivers it.
void dropOn(QWidget *viewport, const QPoint &at, const QMimeData &mime)
{
    // Both events are delivered directly and handled before the call returns, so the data has to
    // live no longer than that. No move events are sent in between.
    QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, {});
    QCoreApplication::sendEvent(viewport, &enter);
    QDropEvent drop(QPointF(at), Qt::CopyAction, &mime, Qt::LeftButton, {});
    QCoreApplication::sendEvent(viewport, &drop);
}

// How many colours the characters of `code` show in `document`: code shown plain has one.
int coloursOf(QTextDocument *document, const QString &code)
{
    // Looks for the first occurrence. If the code is not there the cursor is null, the loop does
    // not run and the result is 0.
    const QTextCursor found = document->find(code);
    QSet<QRgb> colours;
    for (int at = found.selectionStart(); !found.isNull() && at < found.selectionEnd(); ++at) {
        QTextCursor cursor(document);
        // charFormat describes the character before the cursor, hence the + 1: to read the
        // character at 10 the cursor has to stand at 11.
        cursor.setPosition(at + 1);
        colours.insert(cursor.charFormat().foreground().color().rgba());
    }
    return int(colours.size());
}

} // namespace

TEST_F(NodePickerTest, TypingFiltersChoosesTheBestMatchAndUpDownWrapFromTheField)
{
    // With nothing selected the instructions take the place of a description, and the controls for
    // a snippet are hidden.
    EXPECT_TRUE(picker->instructionView()->isVisible());
    EXPECT_FALSE(picker->snippetEditControls()->isVisible());

    // With nothing typed Down takes the first entry and Up the last; both wrap.
    key(Qt::Key_Down);
    EXPECT_EQ(selectedTitle(), QStringLiteral("auth"));
    key(Qt::Key_Up);
    EXPECT_EQ(selectedTitle(), QStringLiteral("Checksum"));
    key(Qt::Key_Down);
    EXPECT_EQ(selectedTitle(), QStringLiteral("auth"));
    // Starting from "auth", the first Up wraps to "Checksum" and the second moves to "Login flow".
    key(Qt::Key_Up);
    key(Qt::Key_Up);
    EXPECT_EQ(selectedTitle(), QStringLiteral("Login flow"));
    EXPECT_FALSE(picker->instructionView()->isVisible());
    EXPECT_TRUE(field()->hasFocus()) << "the keys never take the focus from the field";

    // Each keystroke filters and chooses the best match, whose page shows at once.
    field()->clear();
    for (const QChar letter : QStringLiteral("oauth")) {
        // One letter at a time: "o", "oa", "oau", "oaut", "oauth". After each the picker must
        // agree with filterPickerItems called directly, both in the entries and in the best match.
        QTest::keyClick(field(), letter.toLatin1());
        // -1 is also what selectedItemIndex gives for no selection, so the two can be compared
        // even if nothing is chosen.
        int best = -1;
        EXPECT_EQ(titles(picker->filteredItems()),
                  titles(filterPickerItems(picker->items(), field()->text(), &best)));
        EXPECT_EQ(picker->selectedItemIndex(), best) << "after " << field()->text().toStdString();
    }
    // The loop compares the picker with the filter function; this fixed list pins down what the
    // filter itself has to return for "oauth".
    EXPECT_EQ(titles(picker->filteredItems()), QStringList({"browser", "signer", "Login flow"}));
    EXPECT_EQ(selectedTitle(), QStringLiteral("browser"));
    EXPECT_TRUE(description().startsWith(QStringLiteral("Browser")));
    EXPECT_TRUE(picker->filterImageButton()->isChecked());
    // Down moves on from the chosen match; Up wraps from the first to the last.
    key(Qt::Key_Down);
    EXPECT_EQ(selectedTitle(), QStringLiteral("signer"));
    // From "signer" the first Up goes back to "browser", the top of the three entries, and the
    // second wraps to "Login flow".
    key(Qt::Key_Up);
    key(Qt::Key_Up);
    EXPECT_EQ(selectedTitle(), QStringLiteral("Login flow"));

    // Both headings stay whatever passes the filter, each over its own entries, also over none.
    const struct
    {
        const char *filter;
        // Whether at least one node kind passes the filter; the next member says the same for
        // snippets. The four rows cover both, either one alone and neither.
        bool nodes;
        bool snippets;
    } sections[] = {
        {"o", true, true},
        {"graphql", true, false},
        {"checksum", false, true},
        {"qqqzzz", false, false},
    };
    for (const auto &section : sections) {
        SCOPED_TRACE(section.filter);
        type(QString::fromLatin1(section.filter));
        EXPECT_EQ(headings(), QStringList({"NODES", "SNIPPETS"}));
        // The view hands out the general model type; the cast gives access to rowOf and
        // positionOf, which translate between entries and rows.
        const auto *model = static_cast<const PickerListModel *>(picker->collectionView()->model());
        const QList<PickerSelectItem> &shown = picker->filteredItems();
        // Nodes come before snippets in the filtered list, so their number also tells where the
        // second heading stands.
        const auto nodes =
            std::count_if(shown.cbegin(), shown.cend(),
                          [](const PickerSelectItem &item) { return item.isNode(); });
        EXPECT_EQ(nodes > 0, section.nodes);
        // Whatever is not a node is a snippet, so a total above the number of nodes means that
        // some snippet passed.
        EXPECT_EQ(shown.size() > nodes, section.snippets);
        // The two headings are rows as well, also when no entry passes: an empty result still has
        // 2 rows.
        EXPECT_EQ(model->rowCount(), shown.size() + 2);
        EXPECT_EQ(model->index(0).data().toString(), QStringLiteral("NODES"));
        EXPECT_EQ(model->index(int(nodes) + 1).data().toString(), QStringLiteral("SNIPPETS"));
        for (int position = 0; position < shown.size(); ++position) {
            const QModelIndex index = model->index(model->rowOf(position));
            // A node has one heading above it, a snippet two. For "oauth" with its two nodes,
            // positions 0 and 1 are rows 1 and 2, the second heading is row 3, and the snippet at
            // position 2 is row 4.
            EXPECT_EQ(index.row(), position < nodes ? position + 1 : position + 2);
            // positionOf has to undo rowOf, since clicks arrive as rows while the selection is
            // kept as a position.
            EXPECT_EQ(model->positionOf(index.row()), position);
            EXPECT_EQ(index.data().toString(), shown[position].title);
        }
        // A heading is never an entry.
        EXPECT_EQ(model->positionOf(0), -1);
        // With no nodes this is row 1, directly below the first heading.
        EXPECT_EQ(model->positionOf(int(nodes) + 1), -1);
    }
    // The list lays itself out again on the next turn of the event loop.
    QCoreApplication::processEvents();
    grabToScreens(picker.get(), QStringLiteral("picker-nothing-matches"));

    // Nothing matches: Up, Down and Return do nothing.
    int picks = 0;
    // The notifications object is shared by the whole program. Naming the picker as the context
    // ends the connection with it, so that the counter on this test's stack is not written to by a
    // later test.
    QObject::connect(&Notifications::shared(), &Notifications::nodeSelectorDismissedWithNode,
                     picker.get(), [&picks] { ++picks; });
    for (Qt::Key pressed : {Qt::Key_Down, Qt::Key_Up, Qt::Key_Return})
        key(pressed);
    EXPECT_EQ(picker->selectedItemIndex(), -1);
    EXPECT_EQ(picks, 0);

    // Spaces list everything and choose nothing, yet the icon shows that the field holds
    // something.
    field()->setText(QStringLiteral("   "));
    // All 22 node kinds and both snippets. Blanks do not narrow the list, and unlike a real search
    // they do not select a best match either.
    EXPECT_EQ(picker->filteredItems().size(), 24);
    EXPECT_EQ(picker->selectedItemIndex(), -1);
    // The icon goes by the raw text of the field, not by whether anything is filtered.
    EXPECT_TRUE(picker->filterImageButton()->isChecked());
    field()->clear();
    EXPECT_FALSE(picker->filterImageButton()->isChecked());
}

TEST_F(NodePickerTest, TheSelectionShowsItsPageOrItsDescriptionAndItsTag)
{
    type(QStringLiteral("hash"));
    // For a node kind the text comes from its documentation page, which starts with the title.
    EXPECT_TRUE(description().startsWith(QStringLiteral("Hash")));
    EXPECT_TRUE(description().contains(QStringLiteral("hashes its input")));
    PickerCatTypeTag *tag = picker->pickerCatTag();
    EXPECT_EQ(tag->text(), QStringLiteral("NODE"));
    EXPECT_EQ(tag->height(), 24);
    // Kept to compare with the width for the longer word "SNIPPET" below.
    const int nodeWidth = tag->width();
    QToolButton *edit = controlButton("editSnippetButton");
    ASSERT_TRUE(edit);
    EXPECT_FALSE(edit->isVisible()) << "a node kind cannot be edited";

    // A snippet's description is its own markdown; one saved empty shows nothing.
    type(QStringLiteral("oauth session"));
    // The words typed are the snippet's keywords and not part of its name, so this also shows that
    // keywords are searched.
    EXPECT_EQ(selectedTitle(), QStringLiteral("Login flow"));
    // The asterisks of the bold "token" are gone: the markdown is rendered, not shown as it was
    // typed.
    EXPECT_EQ(description(), QStringLiteral("Signs in and keeps the token."));
    EXPECT_EQ(tag->text(), QStringLiteral("SNIPPET"));
    EXPECT_GT(tag->width(), nodeWidth) << "the tag follows its text";
    // The same colour as the snippet's tile in the list, which the test of the tiles reads from
    // the screen.
    EXPECT_EQ(tag->fillColor(), QColor(0x4f, 0x6a, 0x8f));
    EXPECT_TRUE(edit->isVisible());
    type(QStringLiteral("checksum"));
    EXPECT_EQ(selectedTitle(), QStringLiteral("Checksum"));
    EXPECT_TRUE(description().isEmpty());
    // An empty description is no reason to hide the controls: the file can be read, it just has
    // nothing to say. A file that cannot be read is the other case, tested further down.
    EXPECT_TRUE(edit->isVisible());
}

TEST_F(NodePickerTest, SnippetsAreListedAsTheirTilesWithTheSelectionStrip)
{
    type(QStringLiteral("checksum"));
    KBNScollectionView *view = picker->collectionView();
    const auto *model = static_cast<const PickerListModel *>(view->model());
    // Goes from the selected entry to its row, past the headings, and from there to its rectangle
    // in the viewport's coordinates.
    const QRect cell = view->visualRect(model->index(model->rowOf(picker->selectedItemIndex())));
    const QColor strip = SnippetSelectItemView::selectionColor();
    // Grabs the view again at each call, so that the same point can be compared before and after
    // the selection is cleared.
    const auto pixel = [view](const QPoint &at) {
        return view->viewport()->grab().toImage().pixelColor(at);
    };
    // The tile sits 20 in and 10 down in its cell; the strip runs along the cell's left edge.
    EXPECT_EQ(pixel(cell.topLeft() + QPoint(24, 40)), QColor(0x4f, 0x6a, 0x8f));
    // 5 from the edge is left of the tile, which starts at 20, so here only the strip can show its
    // colour.
    EXPECT_EQ(pixel(cell.topLeft() + QPoint(5, 28)), strip);
    // Without a selection the strip has to go while the tile keeps its colour, which shows that
    // the two are drawn independently.
    view->clearSelection();
    EXPECT_NE(pixel(cell.topLeft() + QPoint(5, 28)), strip);
    EXPECT_EQ(pixel(cell.topLeft() + QPoint(24, 40)), QColor(0x4f, 0x6a, 0x8f));
    type(QStringLiteral("o"));
    grabToScreens(picker.get(), QStringLiteral("picker-snippet-tiles"));
}

TEST_F(NodePickerTest, ANodePageShowsItsCodeColouredAsTheDocPaneDoes)
{
    picker->resize(900, 640);
    type(QStringLiteral("graphql"));
    EXPECT_EQ(selectedTitle(), QStringLiteral("graphql"));
    const QTextDocument *page = picker->descriptionTextView()->document();
    // Must hold before the colours are counted: for a text that is not on the page coloursOf gives
    // 0, and the wait below would run out without saying why.
    ASSERT_TRUE(page->toPlainText().contains(QStringLiteral("query Item($id: ID!)")));
    EXPECT_TRUE(page->toPlainText().contains(QStringLiteral("Inputs")));
    const QString code = QStringLiteral("query Item($id: ID!)");
    // The colours may arrive after the page is shown, so they are polled for. The document is
    // asked for again each time instead of keeping the pointer taken above.
    QTRY_VERIFY(coloursOf(picker->descriptionTextView()->document(), code) > 1);
    EXPECT_FALSE(
        picker->descriptionTextView()->toPlainText().contains(QStringLiteral("<highlight")));
    // Leaves the page and comes back to it. The check afterwards does not wait, so the colouring
    // must be there from the first visit and not be worked out again later.
    type(QStringLiteral("o"));
    QCoreApplication::processEvents();
    type(QStringLiteral("graphql"));
    // Seen before: coloured at once.
    EXPECT_GT(coloursOf(picker->descriptionTextView()->document(), code), 1);
    grabToScreens(picker.get(), QStringLiteral("picker-graphql-page"));
}

TEST_F(NodePickerTest, ASnippetsDescriptionIsReadAgainWhenItIsSelected)
{
    QToolButton *edit = controlButton("editSnippetButton");
    QToolButton *remove = controlButton("deleteSnippetButton");
    // Stays empty as long as the editor is not called; any call would write the snippet's path
    // into it.
    QString edited;
    picker->setSnippetEditor([&edited](const PickerSnippet &s) { edited = s.path; });

    // Changed since the list was made: the file's text, not the list's.
    files.save(QStringLiteral("Login flow"), QStringLiteral("Now *refreshes* it too."),
               QStringLiteral("oauth session"), loginPath);
    type(QStringLiteral("login"));
    // The title and the match still come from the list made in SetUp, while the description comes
    // from the file as it is now.
    EXPECT_EQ(selectedTitle(), QStringLiteral("Login flow"));
    EXPECT_EQ(description(), QStringLiteral("Now refreshes it too."));
    EXPECT_TRUE(edit->isVisible());

    struct Case
    {
        const char *name;
        // Makes the file unusable in one particular way. An ASSERT that fails in here ends this
        // function only, not the test around it.
        std::function<void()> spoil;
    };
    const QList<Case> cases = {
        {"damaged",
         [this] {
             // Truncating and writing an unfinished piece of JSON leaves a file that exists and
             // opens but cannot be parsed.
             QFile file(loginPath);
             ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
             file.write("{\"nodes\": [");
         }},
        {"deleted", [this] { ASSERT_TRUE(QFile::remove(loginPath)); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        c.spoil();
        // The file is read when an entry becomes selected, so the selection has to move away
        // before it can come back and find the damage.
        type(QStringLiteral("hash"));
        type(QStringLiteral("login"));
        // The entry itself stays, since the provider still lists it; only its text and its
        // controls are missing.
        EXPECT_EQ(selectedTitle(), QStringLiteral("Login flow"));
        EXPECT_TRUE(description().isEmpty());
        EXPECT_EQ(picker->pickerCatTag()->text(), QStringLiteral("SNIPPET"));
        EXPECT_FALSE(edit->isVisible());
        EXPECT_FALSE(remove->isVisible());
        // Called directly, as hidden buttons cannot be clicked. Both must refuse by themselves
        // when the snippet's file cannot be read, because something other than the buttons could
        // call them.
        picker->editSnippet();
        picker->deleteSnippetClicked();
        EXPECT_TRUE(edited.isEmpty());
        EXPECT_FALSE(picker->findChild<SnippetDeleteConfirmation *>());
    }
}

TEST_F(NodePickerTest, LinksInADescriptionFollowTheLinkPolicy)
{
    // Both openers write to one list, so an example opened by mistake would show up next to the
    // link that is allowed.
    QStringList opened;
    // The openers are set on the class and hold for the whole program, not for this picker; they
    // are taken back at the end of the test.
    DocLinks::setExternalOpener([&opened](const QUrl &url) { opened.append(url.toString()); });
    DocLinks::setExampleOpener([&opened](const QUrl &url) { opened.append(url.toString()); });
    key(Qt::Key_Up); // a snippet: its description is outside text

    EXPECT_FALSE(picker->followLink(QStringLiteral("ulvo://example/?id=Welcome")))
        << "a snippet's text may not open an example";
    EXPECT_FALSE(picker->followLink(QStringLiteral("file:///etc/passwd")));
    EXPECT_TRUE(picker->followLink(QStringLiteral("https://example.org/help")));
    // Exactly one address: the two links that were refused must not have reached an opener either.
    EXPECT_EQ(opened, QStringList({"https://example.org/help"}));

    // A documentation link to a listed kind selects it; one to an unlisted kind does nothing.
    EXPECT_TRUE(picker->followLink(QStringLiteral("ulvo://docs/index/nodes/regex")));
    EXPECT_EQ(selectedTitle(), QStringLiteral("regex"));
    // Narrows the list so that "regex" is no longer in it. The link that worked a moment ago is
    // now refused and the selection stays where it is: what counts is the filtered list, not all
    // kinds.
    field()->setText(QStringLiteral("hash"));
    EXPECT_FALSE(picker->followLink(QStringLiteral("ulvo://docs/index/nodes/regex")));
    EXPECT_EQ(selectedTitle(), QStringLiteral("hash"));
    // The functions refer to `opened` on this test's stack, so they must be gone before it is.
    DocLinks::setExternalOpener({});
    DocLinks::setExampleOpener({});
}

TEST_F(NodePickerTest, ReturnAddsToThePickersOwnCanvasEveryTimeAndThePickerStaysOpen)
{
    CanvasWindow own;
    CanvasWindow other;
    // Replaces the fixture's picker, which is aimed at a target without a canvas, by one aimed at
    // the project of `own`.
    picker = makePicker(own.project->transientId());
    picker->show();
    // The other document is the active one; the pick still goes to the picker's own.
    QApplication::setActiveWindow(other.controller.get());
    picker->filterTextField()->setFocus();

    QTest::keyClicks(field(), QStringLiteral("hash"));
    key(Qt::Key_Return);
    key(Qt::Key_Return);
    // One node for each Return. Picking neither clears the field nor moves the selection, which is
    // why the second Return adds the same kind again.
    EXPECT_EQ(own.kinds(), QStringList({"hash", "hash"}));
    EXPECT_TRUE(other.kinds().isEmpty());
    EXPECT_TRUE(picker->isVisible());
    EXPECT_EQ(selectedTitle(), QStringLiteral("hash"));

    // Return in the list does the same.
    field()->clear();
    // The field was just cleared, so Down takes the first entry of the full list, "auth".
    key(Qt::Key_Down);
    picker->collectionView()->setFocus();
    QTest::keyClick(picker->collectionView(), Qt::Key_Return);
    EXPECT_EQ(own.kinds(), QStringList({"hash", "hash", "auth"}));

    // A snippet is handed over by its file.
    QStringList inserted;
    // Only listens to what the picker announces; the file's path and the target are joined with a
    // blank so that one string checks both.
    QObject::connect(&Notifications::shared(), &Notifications::nodeSelectorDismissedWithSnippet,
                     picker.get(), [&inserted](const QString &path, const QString &target) {
                         inserted.append(path + QLatin1Char(' ') + target);
                     });
    // From "auth", the first entry, Up wraps to the last one, the snippet "Checksum".
    key(Qt::Key_Up);
    key(Qt::Key_Return);
    EXPECT_EQ(inserted, QStringList({checksumPath + u' ' + own.project->transientId()}));
}

TEST_F(NodePickerTest, ADraggedEntryCarriesWhatThePickerShowsAndLandsWhereItIsDropped)
{
    CanvasWindow canvas;
    QTest::keyClicks(field(), QStringLiteral("hash"));
    // The argument is where the pointer holds the dragged image, measured from the image's corner.
    // It travels with the data, so the node can be placed by that corner: for a drop at (300, 200)
    // this gives x = 300 - 20 = 280 and y = 200 + 10 = 210, as y grows upwards on the canvas.
    const std::unique_ptr<QMimeData> mime = picker->dragMimeData(QPoint(20, 10));
    EXPECT_TRUE(mime->hasFormat(CanvasDragData::nodeFormat));
    NodeDragScroll *scroller = canvas.controller->scroller();
    // The event carries a point in the viewport, so the place on the canvas is converted first;
    // the scroll position then does not matter.
    dropOn(scroller->viewport(), scroller->mapFromScene(QPointF(300, 200)), *mime);
    ASSERT_EQ(canvas.kinds(), QStringList({"hash"}));
    // The image's corner is 20 left of and 10 above the pointer.
    EXPECT_EQ(canvas.project->nodes().first()->canvasOrigin(), QPointF(280, 210));

    // A snippet goes with its name, description and keywords.
    type(QStringLiteral("login"));
    const std::unique_ptr<QMimeData> snippet = picker->dragMimeData(QPoint(4, 4));
    ASSERT_TRUE(snippet);
    // Reads the data back as a receiving canvas would, against the folder the snippets live in.
    const std::optional<CanvasDragData> read = CanvasDragData::read(*snippet, files.folder);
    ASSERT_TRUE(read);
    ASSERT_EQ(read->snippets.size(), 1);
    // Compared in canonical form, because the path read back has its links resolved and a
    // temporary folder may be reached through one.
    EXPECT_EQ(read->snippets[0].snippetPath, QFileInfo(loginPath).canonicalFilePath());
    EXPECT_EQ(read->snippets[0].title, QStringLiteral("Login flow"));
    // Still with its asterisks: what is handed over is the markdown source, not the text as the
    // picker renders it.
    EXPECT_EQ(read->snippets[0].doc, QStringLiteral("Signs in and keeps the **token**."));
    EXPECT_EQ(read->snippets[0].keywords, QStringLiteral("oauth session"));

    picker->collectionView()->clearSelection();
    // With nothing selected there is nothing to drag, and the result is null instead of empty
    // data.
    EXPECT_EQ(picker->dragMimeData(QPoint()), nullptr);
}

TEST_F(NodePickerTest, DeletingASnippetAsksThenRemovesItsFileAndListsWhatTheFilterPasses)
{
    // Chosen with the mouse from the entries that pass "c".
    type(QStringLiteral("c"));
    KBNScollectionView *view = picker->collectionView();
    const auto *model = static_cast<const PickerListModel *>(view->model());
    // Snippets come last, so the last entry that passes is "Checksum". filteredItems counts from 0
    // without headings; rowOf adds them.
    const QModelIndex tile = model->index(model->rowOf(int(picker->filteredItems().size()) - 1));
    // The tile may lie below the visible part, and a click on a point outside the viewport would
    // not reach it.
    view->scrollTo(tile);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(tile).center());
    ASSERT_EQ(selectedTitle(), QStringLiteral("Checksum"));
    // Goes through the question once: opens it with the button, checks its texts, answers with the
    // given button and waits until the alert is destroyed. A wait that fails leaves only this
    // function, so the checks after each call are what show the outcome.
    const auto answer = [&](QMessageBox::StandardButton button) {
        QTest::mouseClick(controlButton("deleteSnippetButton"), Qt::LeftButton);
        SnippetDeleteConfirmation *alert = nullptr;
        QTRY_VERIFY((alert = picker->findChild<SnippetDeleteConfirmation *>()) != nullptr);
        EXPECT_EQ(alert->text(), QStringLiteral("Delete snippet"));
        EXPECT_EQ(alert->informativeText(),
                  QStringLiteral("Are you sure you want to delete this snippet?"));
        // Cancel is the default, so that pressing Return without reading deletes nothing.
        EXPECT_EQ(alert->defaultButton(), alert->button(QMessageBox::Cancel));
        EXPECT_EQ(alert->windowModality(), Qt::WindowModal);
        // Watches the alert from before the answer, since it deletes itself afterwards.
        QPointer<QMessageBox> gone(alert);
        QTest::mouseClick(alert->button(button), Qt::LeftButton);
        QTRY_VERIFY(gone.isNull());
    };
    answer(QMessageBox::Cancel);
    EXPECT_TRUE(QFile::exists(checksumPath));
    EXPECT_EQ(selectedTitle(), QStringLiteral("Checksum"));

    // The picker asks the provider again after deleting, so the new answer has to be ready before
    // Ok is pressed. With the old list the deleted snippet would come back.
    snippets = files.list({QStringLiteral("Login flow")});
    answer(QMessageBox::Ok);
    EXPECT_FALSE(QFile::exists(checksumPath));
    // The field keeps its text and the list still follows it: no snippet passes "c" now, and
    // the heading of the snippets stays over none.
    EXPECT_EQ(field()->text(), QStringLiteral("c"));
    // The 22 node kinds and "Login flow", whether they pass the filter or not.
    EXPECT_EQ(picker->items().size(), 23);
    EXPECT_EQ(titles(picker->filteredItems()),
              titles(filterPickerItems(picker->items(), QStringLiteral("c"))));
    // Fewer than the 22 node kinds, so the list really is filtered after the deletion and did not
    // fall back to showing everything.
    EXPECT_LT(picker->filteredItems().size(), 22);
    EXPECT_EQ(headings(), QStringList({"NODES", "SNIPPETS"}));
    // Nothing of the deleted snippet stays beside the list.
    EXPECT_EQ(picker->selectedItemIndex(), -1);
    EXPECT_TRUE(description().isEmpty());
    EXPECT_FALSE(picker->snippetEditControls()->isVisible());
    EXPECT_TRUE(picker->instructionView()->isVisible());
    // The list lays itself out again on the next turn of the event loop.
    QCoreApplication::processEvents();
    grabToScreens(picker.get(), QStringLiteral("picker-after-delete"));
}

TEST_F(NodePickerTest, TheSavedSnippetReplacesItsEntryAndIsSelected)
{
    // A copy of "Login flow" with its path unchanged; the path is what ties it to the entry
    // already in the list, as the name is different.
    PickerSnippet saved = snippets[0];
    saved.name = QStringLiteral("Sign in");
    saved.description = QStringLiteral("Now *renamed*.");
    // Written to the file before the picker is told, because selecting the entry reads the
    // description from there.
    files.save(saved.name, *saved.description, saved.keywords, saved.path);
    picker->updateSnippetItem(saved);
    EXPECT_EQ(selectedTitle(), QStringLiteral("Sign in"));
    EXPECT_EQ(description(), QStringLiteral("Now renamed."));
    // Searches all items, not only those on show. One result means that the entry was replaced
    // rather than added a second time, and that the search knows the new name.
    EXPECT_EQ(titles(filterPickerItems(picker->items(), QStringLiteral("sign in"))),
              QStringList({"Sign in"}));
}

TEST_F(NodePickerTest, ThePanelReopensWhereItWasLeftAndAlwaysOnTheScreen)
{
    // Parent of all the panels below and declared before them, so it is still there when each one
    // closes.
    QWidget documentWindow;
    documentWindow.resize(1000, 800);
    documentWindow.show();
    // The panel deletes itself when it is closed, so there is no delete here; the QPointer tells
    // when it is gone.
    QPointer<NodePickerWindowController> panel =
        new NodePickerWindowController(QStringLiteral("target"), &documentWindow);
    panel->picker()->setSnippetsFolder(files.folder);
    panel->picker()->setSnippetProvider([this] { return snippets; });
    panel->show();
    // Set after show, so that the position a new panel picks for itself cannot override it.
    panel->setGeometry(140, 20, 640, 480);
    QTest::keyClicks(panel->picker()->filterTextField(), QStringLiteral("o"));
    QTest::keyClick(panel->picker()->filterTextField(), Qt::Key_Up);
    // The row of controls follows the wider tag on the next turn of the event loop.
    QCoreApplication::processEvents();
    grabToScreens(panel, QStringLiteral("picker"));
    // Taken before closing, as the panel no longer exists when the value is needed.
    const QRect frame = panel->geometry();
    panel->close();
    // The next panel is made only once this one is destroyed, so whatever it stores on the way out
    // is there to be read.
    QTRY_VERIFY(panel.isNull());

    panel = new NodePickerWindowController(QStringLiteral("target"), &documentWindow);
    panel->show();
    // The new panel was given no geometry by the test; it can know this one only from what the
    // first left behind.
    EXPECT_EQ(panel->geometry(), frame);
    EXPECT_EQ(panel->objectName(), QStringLiteral("nodeSelectorWindow"));
    EXPECT_TRUE(panel->windowFlags().testFlag(Qt::Tool));

    // Left partly off the screen, it comes back wholly on it.
    const QRect screen = panel->screen()->availableGeometry();
    // right() and bottom() are the last column and row of the screen, so 101 of the 640 columns
    // and 51 of the 480 rows stay visible.
    panel->setGeometry(screen.right() - 100, screen.bottom() - 50, 640, 480);
    panel->close();
    QTRY_VERIFY(panel.isNull());
    panel = new NodePickerWindowController(QStringLiteral("target"), &documentWindow);
    panel->show();
    EXPECT_TRUE(screen.contains(panel->geometry())) << panel->geometry().x();
    // The panel is moved back, not cut down to what fitted at its old place.
    EXPECT_EQ(panel->size(), QSize(640, 480));
    panel->close();
    QTRY_VERIFY(panel.isNull());
}
