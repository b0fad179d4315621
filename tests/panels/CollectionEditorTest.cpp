/*
 * Drives a table editor for rows of key, value and description, partly through model calls but
 * mostly through mouse and key events. A test builds a collection, loads it with setElements() and
 * then compares makeElements() or the collection carried by collectionDidChange with what it
 * expects. The table usually shows one blank row more than the collection holds, so row counts
 * here are often one above the number of stored rows. Key events go to whichever widget has the
 * application's focus, so a click into a cell has to come before the typing, and the window has to
 * be active.
 */
#include "Clicks.h"
#include "editor/ui/OptionCheck.h"
#include "editor/ui/Popover.h"
#include "panels/BoundCollectionEditor.h"
#include "panels/CollectionBottomBar.h"
#include "panels/CollectionCellDelegate.h"
#include "panels/CollectionEditorModel.h"
#include "panels/RowEditTextField.h"
#include "tests/core/TestSecureValueCipher.h"
#include "tests/support/ScreenGrab.h"

#include <QApplication>
#include <QHeaderView>
#include <QMimeData>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace ulvo;
using ulvo::test::grabToScreens;

namespace {

using Model = CollectionEditorModel;

// Builds the elements in the order given, each with an empty description. They are held by shared
// pointers, so a test can still set flags, an alias or a description on them before it loads the
// collection.
QvCollection collectionOf(const QList<std::pair<QString, QString>> &rows)
{
    QvCollection collection;
    for (const auto &[key, value] : rows)
        collection.elements.append(std::make_shared<QvCollectionElement>(key, value, QString()));
    return collection;
}

// Returns the keys in row order, so that one comparison finds a missing, an extra and a misplaced
// row.
QStringList keys(const QvCollection &collection)
{
    QStringList list;
    for (const auto &element : collection.elements)
        list.append(element->key());
    return list;
}

// Ids tell whether the elements are still the same ones, which equal keys alone would not show.
QStringList ids(const QvCollection &collection)
{
    QStringList list;
    for (const auto &element : collection.elements)
        list.append(element->id());
    return list;
}

// An editor shown in an active window, loaded with a collection.
struct Shown
{
    BoundCollectionEditor editor;
    // Must be declared after the editor, whose address it takes. It listens before the constructor
    // loads the rows, so the exact counts in the tests also require that loading reports nothing.
    QSignalSpy changes{&editor, &BoundCollectionEditor::collectionDidChange};

    explicit Shown(const QvCollection &collection)
    {
        editor.setElements(collection);
        // A fixed size keeps the cell geometry steady. The row-growth test needs a value column
        // too narrow for its long text.
        editor.resize(560, 320);
        editor.show();
        editor.activateWindow();
        // Without an active window there is no focus widget to type into. ASSERT_TRUE can't be
        // used in a constructor, so after a failure here the test still runs on.
        EXPECT_TRUE(QTest::qWaitForWindowActive(&editor));
    }

    CollectionEditorTable *table() const { return editor.tableView(); }
    Model *model() const { return editor.model(); }
    // The rectangle is in viewport coordinates, which is why both click helpers send their events
    // to the viewport and not to the table.
    QRect cell(int row, int column) const
    {
        return table()->visualRect(model()->index(row, column));
    }
    void click(int row, int column, Qt::KeyboardModifiers modifiers = {}) const
    {
        QTest::mouseClick(table()->viewport(), Qt::LeftButton, modifiers,
                          cell(row, column).center());
    }
    // Takes a viewport point, for targets smaller than a cell, such as the check box or the gear,
    // and for the empty area below the rows.
    void clickAt(QPoint point) const
    {
        QTest::mouseClick(table()->viewport(), Qt::LeftButton, {}, point);
    }
    // The cell whose editor has the keyboard focus.
    std::pair<int, int> focusedCell() const
    {
        // The focus widget's geometry is relative to its parent, while indexAt() expects viewport
        // coordinates. The two agree as long as a cell's editor is a direct child of the viewport.
        // Focus outside the table gives {-1, -1}.
        QWidget *focus = QApplication::focusWidget();
        if (!focus || !table()->isAncestorOf(focus))
            return {-1, -1};
        const QModelIndex index = table()->indexAt(focus->geometry().center());
        return {index.row(), index.column()};
    }
    // Gives an empty collection when nothing was reported, so check the count of changes before
    // calling first() on its elements.
    QvCollection lastReported() const
    {
        return changes.isEmpty() ? QvCollection{} : changes.last().at(0).value<QvCollection>();
    }
};

} // namespace

TEST(CollectionEditorTest, LoadingShowsOneBlankRowAfterTheRowsAndNeverStoresIt)
{
    BoundCollectionEditor editor;
    // With nothing loaded, the single row on show is the blank one, and makeElements() leaves it
    // out.
    editor.setElements({});
    EXPECT_EQ(editor.model()->rowCount(), 1);
    EXPECT_TRUE(editor.makeElements().elements.isEmpty());

    const QvCollection loaded = collectionOf({{"a", "1"}, {"b", "2"}});
    // None of the cells used here edits the alias, so it gets through only if the editor carries
    // along data that it doesn't show.
    loaded.elements.first()->setKeyAlias(QStringLiteral("alpha"));
    editor.setElements(loaded);
    EXPECT_EQ(editor.model()->rowCount(), 3);
    const QvCollection stored = editor.makeElements();
    EXPECT_EQ(keys(stored), (QStringList{"a", "b"}));
    // The rows are the loaded ones: ids and aliases stay, and they stay across calls.
    EXPECT_EQ(ids(stored), ids(loaded));
    EXPECT_EQ(stored.elements.first()->keyAlias(), QStringLiteral("alpha"));
    EXPECT_EQ(ids(editor.makeElements()), ids(loaded));

    // A loaded last row that is blank is a row of the collection: no extra row, and kept.
    const QvCollection blankLast = collectionOf({{"a", "1"}, {"   ", ""}});
    // The last key is three spaces, which already counts as blank, so the count stays at 2 where
    // two filled rows would give 3.
    editor.setElements(blankLast);
    EXPECT_EQ(editor.model()->rowCount(), 2);
    EXPECT_EQ(ids(editor.makeElements()), ids(blankLast));

    // A row with only a description counts as empty.
    CollectionEditorModel::Row row{"  ", "", "note", {}, nullptr, false};
    // The key is two spaces, so the check must ignore surrounding blanks as well as the
    // description.
    EXPECT_TRUE(row.isEmpty());
}

TEST(CollectionEditorTest, SealedRowSurvivesShowingAndLeavingTheEditorByteForByte)
{
    // Declared outside the block because the text has to outlive the cipher that sealed it.
    std::string stored;
    {
        test::InstalledTestCipher cipher;
        QvCollection collection = collectionOf({{"token", "s3cret"}, {"plain", "x"}});
        // The flag has to be set before toJson() runs, as a value is sealed while it is written
        // out. The second row stays plain, so the later comparison covers both kinds.
        collection.elements.first()->setFlags({OptionFlag::enabled, OptionFlag::secure});
        stored = collection.toJson()->dump();
    }
    // Opened without the secret that sealed it, the value reads empty.
    auto opened = QvCollection::fromJson(OrderedJson::parse(stored));
    ASSERT_TRUE(opened);
    ASSERT_TRUE(opened->elements.first()->isSealed());
    {
        Shown shown(*opened);
        // Showing the value cell and leaving it with Tab must not store the empty text on display
        // over the sealed value.
        shown.click(0, Model::ValueColumn);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        // Now the same row really changes: its key goes from "token" to "tokens" and back. Writing
        // the row back for a key edit must keep the sealed value too.
        shown.click(0, Model::KeyColumn);
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("s"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backspace);
        const QvCollection made = shown.editor.makeElements();
        EXPECT_TRUE(made.elements.first()->isSealed());
        EXPECT_EQ(made.toJson()->dump(), stored);
    }
    // The collection that was passed in must also be unchanged, even after the editor is gone.
    EXPECT_EQ(opened->toJson()->dump(), stored);
}

// Each keystroke sends one signal, and its collection holds the untouched rows as well. Two
// characters typed after "a" give exactly two reports, so the click into the cell sent none.
TEST(CollectionEditorTest, TypingReportsEveryChangeWithEveryRow)
{
    Shown shown(collectionOf({{"a", "1"}, {"b", "2"}}));
    shown.click(0, Model::KeyColumn);
    EXPECT_EQ(shown.focusedCell(), (std::pair{0, 1}));
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("xy"));
    ASSERT_EQ(shown.changes.count(), 2);
    EXPECT_EQ(keys(shown.lastReported()), (QStringList{"axy", "b"}));
    // The caret went to the end of the text: nothing was selected and replaced.
    EXPECT_EQ(shown.model()->row(0).key, QStringLiteral("axy"));
}

// A cell's editor holds its text with LF breaks: opening the cells of a row whose texts have CR LF
// or lone CR breaks and leaving them reports nothing; typing still does.
TEST(CollectionEditorTest, CellsOpenedAndLeftKeepTheirLineBreaks)
{
    QvCollection collection = collectionOf({{"key\r\none", "value\rone"}});
    collection.elements.first()->setDescr(QStringLiteral("first\r\nsecond\rthird"));
    Shown shown(collection);
    // Starts in Key. The three Tabs then reach Value and Description of row 0 and Key of row 1, so
    // all three text cells of the first row have been opened and left.
    shown.click(0, Model::KeyColumn);
    for (int column : {Model::ValueColumn, Model::DescriptionColumn, Model::KeyColumn}) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        EXPECT_EQ(shown.focusedCell(), (std::pair{column == Model::KeyColumn ? 1 : 0, column}));
    }
    shown.click(0, Model::ValueColumn);
    // Has the editor as its parent but lives on the stack, so it must be declared after shown. It
    // is then destroyed first and detaches itself before the parent deletes its children.
    QLineEdit outside(&shown.editor);
    outside.show();
    QTest::mouseClick(&outside, Qt::LeftButton);
    // Polled, because the focus may leave the cell only once the event loop has run.
    QTRY_VERIFY(shown.focusedCell() == (std::pair{-1, -1}));
    EXPECT_EQ(shown.changes.count(), 0);
    // The stored texts are read as well as the signal count, since a silent rewrite to LF would
    // send no report.
    const QvCollectionElementPtr row = shown.editor.makeElements().elements.first();
    EXPECT_EQ(row->key(), QStringLiteral("key\r\none"));
    EXPECT_EQ(row->value(), QStringLiteral("value\rone"));
    EXPECT_EQ(row->descr(), QStringLiteral("first\r\nsecond\rthird"));

    shown.click(0, Model::ValueColumn);
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("x"));
    ASSERT_EQ(shown.changes.count(), 1);
    // One keystroke stores the whole text from the cell's editor, so the lone CR of "value\rone"
    // becomes LF along with the added "x".
    EXPECT_EQ(shown.lastReported().elements.first()->value(), QStringLiteral("value\nonex"));
}

TEST(CollectionEditorTest, TabGoesKeyValueDescriptionThenNextRowAndWraps)
{
    Shown shown(collectionOf({{"a", "1"}}));
    shown.click(0, Model::KeyColumn);
    // Presses Tab or Shift-Tab and returns the cell that has the focus afterwards. Qt delivers
    // Shift-Tab as Key_Backtab with the Shift modifier, so the helper sends that pair.
    const auto tab = [&](bool back = false) {
        QTest::keyClick(QApplication::focusWidget(), back ? Qt::Key_Backtab : Qt::Key_Tab,
                        back ? Qt::ShiftModifier : Qt::NoModifier);
        return shown.focusedCell();
    };
    // Columns 1, 2 and 3 are Key, Value and Description. Row 0 is the loaded row and row 1 the
    // blank one.
    EXPECT_EQ(tab(), (std::pair{0, 2}));
    EXPECT_EQ(tab(), (std::pair{0, 3}));
    EXPECT_EQ(tab(), (std::pair{1, 1}));
    EXPECT_EQ(tab(true), (std::pair{0, 3}));
    EXPECT_EQ(tab(true), (std::pair{0, 2}));

    // Past the blank last row the focus goes round to the top.
    shown.click(1, Model::DescriptionColumn);
    EXPECT_EQ(tab(), (std::pair{0, 1}));
    EXPECT_EQ(shown.model()->rowCount(), 2);

    // Past a filled last row a new blank row comes, with the focus in its Key.
    shown.click(1, Model::KeyColumn);
    // Text in row 1 makes it a filled last row. Two Tabs bring the focus to its Description and
    // the third has to add row 2.
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("b"));
    tab();
    tab();
    EXPECT_EQ(tab(), (std::pair{2, 1}));
    EXPECT_EQ(shown.model()->rowCount(), 3);

    // Shift-Tab before the first row goes to the last row's Description.
    shown.click(0, Model::KeyColumn);
    EXPECT_EQ(tab(true), (std::pair{2, 3}));
}

TEST(CollectionEditorTest, RowsMoveWithinTheTableOnly)
{
    // Uses a new editor for each move, so that neither the order nor the signal count carries
    // over. The gap is counted in the order before the move: row 0 dropped in gap 3 ends at index
    // 2, because taking it out shifts the rows after it up by one.
    const auto moved = [](int from, int gap) {
        BoundCollectionEditor editor;
        editor.setElements(collectionOf({{"r0", ""}, {"r1", ""}, {"r2", ""}, {"r3", ""}}));
        QSignalSpy changes(&editor, &BoundCollectionEditor::collectionDidChange);
        Model *model = editor.model();
        // The caller owns what mimeData() returns, hence the unique_ptr.
        std::unique_ptr<QMimeData> data(model->mimeData({model->index(from, 0)}));
        EXPECT_TRUE(model->dropMimeData(data.get(), Qt::MoveAction, gap, 0, {}));
        return std::pair{keys(editor.makeElements()), int(changes.count())};
    };
    EXPECT_EQ(moved(0, 3), (std::pair{QStringList{"r1", "r2", "r0", "r3"}, 1}));
    EXPECT_EQ(moved(3, 1), (std::pair{QStringList{"r0", "r3", "r1", "r2"}, 1}));
    // Gap 3 is directly below row 2, so the drop is accepted but the order stays and no change is
    // reported.
    EXPECT_EQ(moved(2, 3), (std::pair{QStringList{"r0", "r1", "r2", "r3"}, 0}));
    // Beyond the rows (or below them) is the gap above the blank row.
    EXPECT_EQ(moved(0, 99), (std::pair{QStringList{"r1", "r2", "r3", "r0"}, 1}));
    EXPECT_EQ(moved(1, -1), (std::pair{QStringList{"r0", "r2", "r3", "r1"}, 1}));

    BoundCollectionEditor editor;
    editor.setElements(collectionOf({{"r0", ""}, {"r1", ""}}));
    Model *model = editor.model();
    std::unique_ptr<QMimeData> own(model->mimeData({model->index(0, 0)}));
    // Not on a row, not from another table or program, not a blank row.
    EXPECT_FALSE(model->dropMimeData(own.get(), Qt::MoveAction, -1, -1, model->index(1, 1)));
    BoundCollectionEditor other;
    other.setElements(collectionOf({{"x", ""}, {"y", ""}}));
    std::unique_ptr<QMimeData> foreign(other.model()->mimeData({other.model()->index(0, 0)}));
    EXPECT_FALSE(model->canDropMimeData(foreign.get(), Qt::MoveAction, 2, 0, {}));
    EXPECT_FALSE(model->dropMimeData(foreign.get(), Qt::MoveAction, 2, 0, {}));
    QMimeData program;
    // The right MIME type with a row number in it isn't enough: the data must also come from this
    // very model.
    program.setData(Model::rowMimeType, "0");
    EXPECT_FALSE(model->dropMimeData(&program, Qt::MoveAction, 2, 0, {}));
    // Row 2 is the blank row after the two loaded ones. It gives no drag data, so it can't be
    // moved.
    EXPECT_EQ(model->mimeData({model->index(2, 0)}), nullptr);
    EXPECT_EQ(keys(editor.makeElements()), (QStringList{"r0", "r1"}));
}

TEST(CollectionEditorTest, RemovesTheSelectedRowsKeepingTheOthersFlags)
{
    QvCollection collection =
        collectionOf({{"r0", ""}, {"r1", ""}, {"r2", ""}, {"r3", ""}, {"r4", ""}});
    // Gives each row its own flag number, 10 to 14, so that a flag shows which row it came from.
    for (int i = 0; i < 5; ++i)
        collection.elements[i]->setFlags({OptionFlag(10 + i)});
    Shown shown(collection);
    shown.click(1, Model::KeyColumn);
    shown.click(3, Model::KeyColumn, Qt::ControlModifier);
    EXPECT_EQ(shown.table()->selectedRows(), (QList<int>{1, 3}));
    QTest::mouseClick(shown.editor.bottomBar()->removeButton(), Qt::LeftButton);
    const QvCollection left = shown.lastReported();
    EXPECT_EQ(keys(left), (QStringList{"r0", "r2", "r4"}));
    // With rows 1 and 3 gone, r2 has moved from index 2 to 1 and must have brought its flag 12
    // along.
    EXPECT_EQ(left.elements[1]->flags(), QList<OptionFlag>{OptionFlag(12)});
    // Three rows are left, and the blank one makes four.
    EXPECT_EQ(shown.model()->rowCount(), 4);

    // With a blank last row the add button adds nothing and puts the focus in its Key.
    QTest::mouseClick(shown.editor.bottomBar()->addButton(), Qt::LeftButton);
    EXPECT_EQ(shown.model()->rowCount(), 4);
    EXPECT_EQ(shown.focusedCell(), (std::pair{3, 1}));
    // Filling the blank row is what lets the next click on the add button append a fifth.
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("r5"));
    QTest::mouseClick(shown.editor.bottomBar()->addButton(), Qt::LeftButton);
    EXPECT_EQ(shown.model()->rowCount(), 5);
    EXPECT_EQ(shown.focusedCell(), (std::pair{4, 1}));
}

TEST(CollectionEditorTest, OptionsColumnTogglesRowsAndClicksBelowDoNothing)
{
    Shown shown(collectionOf({{"a", "1"}}));
    // Asks the delegate where the box is inside the cell, so the test doesn't depend on fixed
    // pixel offsets.
    const QRect box = CollectionCellDelegate::checkRect(shown.cell(0, Model::OptionsColumn));
    shown.clickAt(box.center());
    // A loaded row starts enabled, so the first click clears the flag and the second sets it
    // again. The click on the box also selects the row.
    EXPECT_FALSE(OptionFlag::has(shown.model()->row(0).flags, OptionFlag::enabled));
    EXPECT_EQ(shown.table()->selectedRows(), QList<int>{0});
    EXPECT_EQ(shown.changes.count(), 1);
    EXPECT_FALSE(shown.lastReported().elements.first()->hasFlag(OptionFlag::enabled));
    shown.clickAt(box.center());
    EXPECT_TRUE(shown.lastReported().elements.first()->hasFlag(OptionFlag::enabled));

    // Row 1 is the blank last row, so a point 20 pixels below it lies on no row. Clicking there
    // must neither clear the selection nor add a report to the two already counted.
    const int below = shown.cell(1, 0).bottom() + 20;
    shown.clickAt(QPoint(shown.cell(0, Model::KeyColumn).center().x(), below));
    EXPECT_EQ(shown.table()->selectedRows(), QList<int>{0});
    EXPECT_EQ(shown.changes.count(), 2);
}

TEST(CollectionEditorTest, FlagsPopoverMakesAValueSecureAndMasked)
{
    Shown shown(collectionOf({{"token", "abc"}}));
    shown.clickAt(CollectionCellDelegate::gearRect(shown.cell(0, Model::OptionsColumn)).center());
    ASSERT_NE(shown.editor.flagsPopover(), nullptr);
    auto *secure =
        shown.editor.flagsPopover()->findChild<OptionCheck *>(QStringLiteral("secureCheck"));
    ASSERT_NE(secure, nullptr);
    EXPECT_NE(
        shown.editor.flagsPopover()->findChild<OptionCheck *>(QStringLiteral("variablesCheck")),
        nullptr);
    grabToScreens(shown.editor.flagsPopover(), QStringLiteral("panels-collection-flags"));
    test::clickCheckBox(secure);
    ASSERT_EQ(shown.changes.count(), 1);
    EXPECT_TRUE(shown.lastReported().elements.first()->hasFlag(OptionFlag::secure));
    const QModelIndex value = shown.model()->index(0, Model::ValueColumn);
    // The mask has one bullet for each character, three for "abc". The accessible text is masked
    // too, or a screen reader would read the value aloud.
    EXPECT_EQ(value.data(Qt::DisplayRole).toString(), QString(3, QChar(0x2022)));
    EXPECT_EQ(value.data(Qt::AccessibleTextRole).toString(), QString(3, QChar(0x2022)));
    shown.editor.flagsPopover()->close();

    // A secure value is edited masked and its row never grows.
    shown.click(0, Model::ValueColumn);
    // The cast succeeds only if the cell opened the secure field. With an ordinary cell editor it
    // would be null.
    auto *field = qobject_cast<SecureRowEditTextField *>(QApplication::focusWidget());
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->echoMode(), QLineEdit::Password);
    // 200 characters are far more than the cell can show on one line, yet the row keeps its
    // standard height, unlike the plain value in the next test.
    QTest::keyClicks(field, QString(200, QLatin1Char('x')));
    EXPECT_EQ(shown.table()->rowHeight(0), CollectionEditorTable::standardRowHeight);

    // With only secure enabled, variables are neither offered nor shown.
    BoundCollectionEditor limited;
    // The value holds a variable in braces, so the empty list comes from the restriction and not
    // from a lack of variables.
    limited.setEnabledFlags({OptionFlag::secure});
    limited.setElements(collectionOf({{"a", "{{x}}"}}));
    EXPECT_EQ(limited.model()->valueFlags(0), QList<OptionFlag>{});
}

TEST(CollectionEditorTest, EditedRowGrowsToItsTextAndShrinksWhenFocusLeaves)
{
    Shown shown(collectionOf({{"a", "1"}, {"b", "2"}}));
    shown.click(0, Model::ValueColumn);
    // 112 characters in all, too wide for the value cell, so the text needs more than one line.
    // Row 1 isn't being edited and must keep its height.
    QTest::keyClicks(QApplication::focusWidget(), QString(40, QLatin1Char('w')) +
                                                      QStringLiteral(" long value ") +
                                                      QString(60, QLatin1Char('z')));
    EXPECT_GT(shown.table()->rowHeight(0), CollectionEditorTable::standardRowHeight);
    EXPECT_EQ(shown.table()->rowHeight(1), CollectionEditorTable::standardRowHeight);
    grabToScreens(&shown.editor, QStringLiteral("panels-collection-editor"));
    QLineEdit outside(&shown.editor);
    outside.show();
    outside.setFocus();
    // Polled, because the row may shrink only after the event loop has handled the focus change.
    QTRY_COMPARE(shown.table()->rowHeight(0), CollectionEditorTable::standardRowHeight);
}
