/*
 * Works the configurations sheet with mouse and keyboard and checks what reaches the project, the
 * saved file and the window's selector. A seed list of plain Config values becomes a document, the
 * session and the sheet are opened on it, and after the edits the project is turned back into
 * Config values for comparison. Helpers wait for focus or for the active modal widget before going
 * on, because cells, alerts and dialogs may appear only after further events. The sheet is deleted
 * on closing, so its pointer turning null marks the end of an edit, and the autosave has to run
 * before the stored project is read.
 */
#include "documents/ui/ProjectConfigController.h"

#include "SheetTestSupport.h"
#include "app/ContainerController.h"
#include "app/TabContainerController.h"
#include "documents/ui/NewConfigurationEntryDialog.h"
#include "nodes/request/RequestNode.h"
#include "panels/BoundCollectionEditor.h"
#include "panels/CollectionEditorModel.h"
#include "panels/InspectableController.h"
#include "panels/RowEditTextField.h"
#include "tests/support/ScreenGrab.h"

#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>

#include <functional>

using namespace ulvo;
using namespace ulvo::test;

namespace {

// A configuration as the test writes and reads it: title, selected, and rows "key=value".
struct Config
{
    QString title;
    bool selected = false;
    // The defaults let {"dev"} stand for a configuration that is not selected and has no
    // variables.
    QStringList rows = {};

    // Compares the title, the selection and the rows in their order, so two lists are equal only
    // if the configurations also come in the same order.
    bool operator==(const Config &) const = default;
};

void PrintTo(const Config &config, std::ostream *out)
{
    *out << config.title.toStdString() << (config.selected ? " (selected)" : "") << " ["
         << config.rows.join(QStringLiteral(", ")).toStdString() << "]";
}

// Splits each row at '=': "host=a" gives the key "host" and the value "a", with an empty
// description. A row without '=' gets an empty value, and text after a second '=' is dropped.
QvCollection variables(const QStringList &rows)
{
    QvCollection collection;
    for (const QString &row : rows) {
        const QStringList pair = row.split(QLatin1Char('='));
        collection.elements.append(
            std::make_shared<QvCollectionElement>(pair.value(0), pair.value(1), QString()));
    }
    return collection;
}

// Takes the title from the controller and not from the raw name, so that a configuration is
// compared under the title the controller gives it. Descriptions are left out of the comparison.
QList<Config> configs(const Project &project)
{
    QList<Config> result;
    for (const std::shared_ptr<Configuration> &configuration : project.configurations()) {
        Config config{ProjectConfigController::title(*configuration), configuration->selected()};
        for (const QvCollectionElementPtr &element : configuration->variables().elements)
            config.rows.append(element->key() + QLatin1Char('=') + element->value());
        result.append(config);
    }
    return result;
}

// The helpers are public: the table of cases drives the sheet through them.
class ConfigurationsSheetTest : public SheetTest
{
public:
    // The configurations are set before the document is moved into the session, after which the
    // local pointer is empty. A failed assertion here only leaves this helper, so callers wrap the
    // call in ASSERT_NO_FATAL_FAILURE to stop as well.
    void openWith(const QList<Config> &seed)
    {
        auto document = std::make_unique<UlvoDocument>();
        QList<std::shared_ptr<Configuration>> configurations;
        for (const Config &config : seed)
            configurations.append(std::make_shared<Configuration>(
                generateId(), config.title, config.selected, variables(config.rows)));
        document->content()->setConfigurations(configurations);
        ASSERT_NO_FATAL_FAILURE(openSession(std::move(document)));
        sheet = openSheet<ProjectConfigController>(QStringLiteral("configurationsMenuItem"));
        ASSERT_TRUE(sheet);
    }

    // Counts across all tests of the process, giving "cfg001", "cfg002" and so on, so no two
    // seeded configurations share an id.
    static QString generateId()
    {
        static int next = 0;
        return QStringLiteral("cfg%1").arg(++next, 3, 10, QLatin1Char('0'));
    }

    QListWidget *list() const { return sheet->tableView(); }

    void clickRow(int row)
    {
        QListWidgetItem *item = list()->item(row);
        ASSERT_TRUE(item);
        // Item views take mouse events on their viewport, and visualItemRect() is given in the
        // viewport's coordinates.
        QTest::mouseClick(list()->viewport(), Qt::LeftButton, {},
                          list()->visualItemRect(item).center());
    }

    // Finds the button by object name below the given parent, so it serves the sheet as well as an
    // alert.
    void clickButton(QWidget *parent, const QString &name)
    {
        auto *button = parent->findChild<QPushButton *>(name);
        ASSERT_TRUE(button) << name.toStdString();
        QTest::mouseClick(button, Qt::LeftButton);
    }

    // Double-clicks the row's name, types `text` over it and ends the edit with Return.
    void rename(int row, const QString &text)
    {
        QListWidgetItem *item = list()->item(row);
        ASSERT_TRUE(item);
        // QTest's double click is the second click's event alone: the first click comes before.
        const QPoint at = list()->visualItemRect(item).center();
        QTest::mouseClick(list()->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(list()->viewport(), Qt::LeftButton, {}, at);
        QLineEdit *cell = nullptr;
        QTest::qWait(200);
        // The line edit exists only while a name is being edited. Waiting for its focus as well
        // makes sure the edit has begun before any key is sent.
        QTRY_VERIFY((cell = list()->findChild<QLineEdit *>(QStringLiteral("configCell"))) &&
                    cell->hasFocus());
        cell->selectAll();
        QTest::keyClicks(cell, text);
        QTest::keyClick(cell, Qt::Key_Return);
        // The view hands the text over and closes the cell after this event.
        QTRY_VERIFY(!list()->findChild<QLineEdit *>(QStringLiteral("configCell")));
    }

    // Removes the selected configuration, or calls the removal off when confirm is false. The
    // click on the button must return while the alert is open; if it blocked until the alert
    // closed, the code below could never answer it.
    void removeSelected(bool confirm)
    {
        clickButton(sheet, QStringLiteral("removeConfigurationButton"));
        QMessageBox *alert = nullptr;
        QTRY_VERIFY((alert = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())));
        EXPECT_EQ(alert->text(), QStringLiteral("Delete configuration"));
        EXPECT_EQ(alert->informativeText(),
                  QStringLiteral("Are you sure you want to delete this configuration?"));
        clickButton(alert, confirm ? QStringLiteral("okButton") : QStringLiteral("cancelButton"));
        // Either answer must give control back to the sheet, and waiting for that keeps the next
        // click from meeting a closing alert.
        QTRY_VERIFY(QApplication::activeModalWidget() == sheet);
    }

    // Goes through the name dialog, so the name must be one it accepts. A refused name would leave
    // the dialog active and fail the last wait.
    void addNamed(const QString &name)
    {
        clickButton(sheet, QStringLiteral("addConfigurationButton"));
        NewConfigurationEntryDialog *dialog = nullptr;
        QTRY_VERIFY((dialog = qobject_cast<NewConfigurationEntryDialog *>(
                         QApplication::activeModalWidget())));
        QTest::keyClicks(dialog->configNameEntryField(), name);
        QTest::keyClick(dialog->configNameEntryField(), Qt::Key_Return);
        QTRY_VERIFY(QApplication::activeModalWidget() == sheet);
    }

    // Types into the key cell that showing a configuration leaves open, then its value.
    void typeVariable(const QString &key, const QString &value)
    {
        // The keys go to whichever widget has the focus, so the focus must be inside the
        // variables' editor first. After Tab it is looked up again, since the value has a cell of
        // its own. The edit of the value is left open, and closing the sheet must still keep it.
        QTRY_VERIFY(QApplication::focusWidget() &&
                    sheet->listController()->isAncestorOf(QApplication::focusWidget()));
        QTest::keyClicks(QApplication::focusWidget(), key);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QTest::keyClicks(QApplication::focusWidget(), value);
    }

    // Turns null once the closed sheet is deleted, which the tests wait for before they look at
    // the results.
    QPointer<ProjectConfigController> sheet;
};

struct SheetCase
{
    const char *name;
    QList<Config> seed;
    // Receives the running fixture and may close the sheet itself, as the Escape case does.
    std::function<void(ConfigurationsSheetTest &)> act;
    // The configurations in stored order, including the one that must end up selected.
    QList<Config> expected;
};

void PrintTo(const SheetCase &row, std::ostream *out)
{
    *out << row.name;
}

// Adds the parameter through WithParamInterface because the fixture already derives from a test
// class and is also used by the plain tests below.
class ConfigurationsSheetCases : public ConfigurationsSheetTest,
                                 public testing::WithParamInterface<SheetCase>
{
};

} // namespace

// Each case acts on the sheet as a user does, closes it (Done unless the case closed it) and
// checks what the autosave wrote and what the window's selector shows.
TEST_P(ConfigurationsSheetCases, EditsReachTheSavedFileAndTheSelector)
{
    const SheetCase &row = GetParam();
    ASSERT_NO_FATAL_FAILURE(openWith(row.seed));
    // A helper that fails returns early without stopping its caller, so the wrapper ends the case
    // here before the results are compared.
    ASSERT_NO_FATAL_FAILURE(row.act(*this));
    // The null check comes first because an action may already have closed the sheet.
    if (sheet && sheet->isVisible())
        clickButton(sheet, QStringLiteral("doneButton"));
    QTRY_VERIFY(!sheet);
    EXPECT_TRUE(document().isDocumentEdited());
    autosave();

    const std::shared_ptr<Project> stored = storedProject();
    ASSERT_TRUE(stored);
    EXPECT_EQ(configs(*stored), row.expected);

    QComboBox *selector = window()->configSelector();
    QStringList shown;
    // The selector also holds a separator and "Manage" after the configurations, so only as many
    // items are read as configurations are expected.
    for (int i = 0; i < row.expected.size(); ++i)
        shown.append(selector->itemText(i));
    QStringList titles;
    int selected = -1;
    // Works out the index the selector must show from the first selected configuration. For "prod"
    // and a selected "prod-2" that is 1, and it would stay -1 if none were selected.
    for (const Config &config : row.expected) {
        if (config.selected && selected < 0)
            selected = int(titles.size());
        titles.append(config.title);
    }
    EXPECT_EQ(shown, titles);
    EXPECT_EQ(selector->currentIndex(), selected);
}

// The cases together fix how the selection moves: a new or duplicated configuration becomes the
// selected one, and after a removal the first one left does. Removing the last one leaves a
// selected "Default" without rows. The final case does nothing in the sheet, so closing alone must
// select the first.
INSTANTIATE_TEST_SUITE_P(
    Sheet, ConfigurationsSheetCases,
    testing::Values(
        SheetCase{"RemovingTheOnlyConfigurationLeavesASelectedDefault",
                  {{"prod", true, {"host=a"}}},
                  [](ConfigurationsSheetTest &t) { t.removeSelected(true); },
                  {{"Default", true}}},
        SheetCase{"RemovingTheSelectedOneSelectsTheFirstLeft",
                  {{"dev"}, {"stage", true}, {"prod"}},
                  [](ConfigurationsSheetTest &t) { t.removeSelected(true); },
                  {{"dev", true}, {"prod"}}},
        SheetCase{"CancellingTheRemovalKeepsIt",
                  {{"dev", true}},
                  [](ConfigurationsSheetTest &t) { t.removeSelected(false); },
                  {{"dev", true}}},
        SheetCase{"DuplicatingProdBesideProd1GivesProd2WithTheSameRows",
                  {{"prod", true, {"host=a", "port=1"}}, {"prod-1"}},
                  [](ConfigurationsSheetTest &t) {
                      t.clickButton(t.sheet, QStringLiteral("duplicateConfigurationButton"));
                      // The copy goes to the end, behind "prod-1", so it is row 2 counting from
                      // zero. Its title skips the taken "prod-1" and becomes "prod-2".
                      EXPECT_EQ(t.list()->currentRow(), 2);
                  },
                  {{"prod", false, {"host=a", "port=1"}},
                   {"prod-1"},
                   {"prod-2", true, {"host=a", "port=1"}}}},
        SheetCase{"AddingProdBesideLowerCaseProdIsAccepted",
                  {{"prod", true}},
                  [](ConfigurationsSheetTest &t) { t.addNamed(QStringLiteral("Prod")); },
                  {{"prod"}, {"Prod", true}}},
        SheetCase{"ABlankRenameRestoresTheName",
                  {{"prod", true}},
                  [](ConfigurationsSheetTest &t) {
                      // Three blanks trim to nothing, which counts as no new name.
                      t.rename(0, QStringLiteral("   "));
                      EXPECT_EQ(t.list()->item(0)->text(), QStringLiteral("prod"));
                  },
                  {{"prod", true}}},
        SheetCase{"RenamingProd1ToATakenNameGivesProd2",
                  {{"prod", true}, {"prod-1"}},
                  [](ConfigurationsSheetTest &t) {
                      // " prod " trims to the name of row 0, so a number is added. The row's own
                      // old title "prod-1" still counts as taken, which makes it "prod-2". The
                      // clicks that start the edit also select row 1, hence the moved selection in
                      // the expected list.
                      t.rename(1, QStringLiteral(" prod "));
                      EXPECT_EQ(t.list()->item(1)->text(), QStringLiteral("prod-2"));
                  },
                  {{"prod"}, {"prod-2", true}}},
        SheetCase{"EscapeClosesLikeDoneWithWhatWasTyped",
                  {{"dev"}, {"prod"}},
                  [](ConfigurationsSheetTest &t) {
                      // Nothing is selected, so nothing is shown until a row is picked.
                      EXPECT_TRUE(t.list()->selectedItems().isEmpty());
                      EXPECT_FALSE(t.sheet->configuration());
                      // Picking the row shows its variables and makes it the selected
                      // configuration, as the expected list says.
                      t.clickRow(1);
                      t.typeVariable(QStringLiteral("host"), QStringLiteral("example.org"));
                      // One Escape from the cell with the caret, as from anywhere in the sheet.
                      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
                      QTRY_VERIFY(!t.sheet);
                  },
                  {{"dev"}, {"prod", true, {"host=example.org"}}}},
        SheetCase{"ARowClearedToItsDescriptionIsNotStored",
                  {{"dev", true, {"a=1", "b=2"}}},
                  [](ConfigurationsSheetTest &t) {
                      CollectionEditorTable *table = t.sheet->listController()->tableView();
                      const QModelIndex key =
                          table->model()->index(1, CollectionEditorModel::KeyColumn);
                      // Opens the key cell of the second row, "b=2"; "a=1" must come through
                      // untouched.
                      QTest::mouseClick(table->viewport(), Qt::LeftButton, {},
                                        table->visualRect(key).center());
                      // Two rounds empty the key and then the value, with Tab moving on each time,
                      // so the focus ends in the description. The focused widget is looked up anew
                      // for each key because the cell changes on the way.
                      for (int cell = 0; cell < 2; ++cell) {
                          QTRY_VERIFY(QApplication::focusWidget() &&
                                      table->isAncestorOf(QApplication::focusWidget()));
                          QTest::keyClick(QApplication::focusWidget(), Qt::Key_A,
                                          Qt::ControlModifier);
                          QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backspace);
                          QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
                      }
                      // Leaves the row with a description only. With neither key nor value it must
                      // be missing from the file, so just "a=1" is expected.
                      QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("a note"));
                  },
                  {{"dev", true, {"a=1"}}}},
        SheetCase{"ClosingWithNoneSelectedSelectsTheFirst",
                  {{"dev"}, {"prod"}},
                  [](ConfigurationsSheetTest &) {},
                  {{"dev", true}, {"prod"}}}),
    [](const testing::TestParamInfo<SheetCase> &info) { return std::string(info.param.name); });

// The copy's rows are rows of its own: editing the copy in the sheet leaves the original alone.
TEST_F(ConfigurationsSheetTest, ADuplicateOwnsItsRows)
{
    ASSERT_NO_FATAL_FAILURE(openWith({{"prod", true, {"host=a"}}}));
    clickButton(sheet, QStringLiteral("duplicateConfigurationButton"));
    const auto configurations = project()->configurations();
    ASSERT_EQ(configurations.size(), 2);
    // value(0) gives a null pointer for an empty list, which the assertion below turns into a
    // failure in place of a crash.
    const QvCollectionElementPtr original = configurations[0]->variables().elements.value(0);
    const QvCollectionElementPtr copy = configurations[1]->variables().elements.value(0);
    ASSERT_TRUE(original && copy);
    // Equal keys and values are not enough to show separate rows, so the ids are compared too.
    EXPECT_NE(original->id(), copy->id());

    // The shown copy's first value, typed over.
    CollectionEditorTable *table = sheet->listController()->tableView();
    // No row is clicked first: duplicating has already selected the copy, so the table shows the
    // copy's variables.
    const QModelIndex value = table->model()->index(0, CollectionEditorModel::ValueColumn);
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, table->visualRect(value).center());
    QTRY_VERIFY(QApplication::focusWidget() && table->isAncestorOf(QApplication::focusWidget()));
    // The cell is not cleared before typing, so the text joins the "a" already there to make
    // "a-copy".
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("-copy"));
    EXPECT_TRUE(document().isDocumentEdited()) << "variable edits are changes of the document";
    clickButton(sheet, QStringLiteral("doneButton"));
    autosave();

    const std::shared_ptr<Project> stored = storedProject();
    ASSERT_TRUE(stored);
    // The original must still read "host=a". A row shared between the two would show "a-copy" in
    // both.
    EXPECT_EQ(configs(*stored),
              (QList<Config>{{"prod", false, {"host=a"}}, {"prod-1", true, {"host=a-copy"}}}));
}

// The toolbar's "Manage" opens the sheet; what the sheet selects is what the inspected node's
// editors complete as "env." once it closes, and so is what the selector picks.
TEST_F(ConfigurationsSheetTest, ManageOpensTheSheetAndCompletionFollowsTheSelection)
{
    auto document = std::make_unique<UlvoDocument>();
    auto request = Node::make<RequestNode>();
    // The request is put into the document so that there is a node to inspect, whose panel
    // supplies the completion entries.
    document->content()->insert(request);
    document->content()->setConfigurations(
        {std::make_shared<Configuration>(generateId(), QStringLiteral("dev"), true,
                                         variables({"devHost=a"})),
         std::make_shared<Configuration>(generateId(), QStringLiteral("prod"), false,
                                         variables({"prodHost=b"}))});
    ASSERT_NO_FATAL_FAILURE(openSession(std::move(document)));
    window()->containerController()->tabContainer()->inspect(request);
    // Collects the "env." entries from all completion sources of the current panel. The panel and
    // its sources are asked again on each call, so the result follows the selection at that
    // moment.
    const auto envEntries = [this] {
        QStringList values;
        InspectableController *panel =
            window()->containerController()->tabContainer()->currentPanel();
        // An ASSERT macro needs a function returning void, so a missing panel is only recorded
        // here, and the loop then runs over an empty list.
        EXPECT_TRUE(panel);
        for (const auto &source : panel ? panel->completionSources()
                                        : QList<std::shared_ptr<AutoCompleteDataSource>>()) {
            for (const AutoCompleteEntry &entry : source->entries()) {
                if (entry.value.startsWith(QStringLiteral("env.")))
                    values.append(entry.value);
            }
        }
        return values;
    };
    EXPECT_EQ(envEntries(), QStringList{QStringLiteral("env.devHost")});

    // The selector's items: dev, prod, a separator, Manage.
    QComboBox *selector = window()->configSelector();
    ASSERT_EQ(selector->itemText(3), QStringLiteral("Manage"));
    // Setting the index from code does not emit activated(), which Qt sends for a user's choice,
    // so the test emits it itself.
    selector->setCurrentIndex(3);
    emit selector->activated(3);
    sheet = waitForSheet<ProjectConfigController>();
    ASSERT_TRUE(sheet);
    // The selector must go back to "dev" while the sheet is open and not stay on the entry that
    // opened it.
    EXPECT_EQ(selector->currentIndex(), 0) << "Manage is no configuration";
    grabToScreens(sheet, QStringLiteral("documents-configurations-sheet"));

    // Selects "prod" and adds "token" as a second variable beside "prodHost". That is why two
    // entries are expected after closing, and why the selector moves to index 1.
    clickRow(1);
    typeVariable(QStringLiteral("token"), QStringLiteral("t"));
    clickButton(sheet, QStringLiteral("doneButton"));
    QTRY_VERIFY(!sheet);
    EXPECT_EQ(selector->currentIndex(), 1);
    EXPECT_EQ(envEntries(),
              (QStringList{QStringLiteral("env.prodHost"), QStringLiteral("env.token")}));

    // Picking in the selector has to switch the completion without the sheet: the entries of
    // "prod" go and "env.devHost" comes back.
    selector->setCurrentIndex(0);
    emit selector->activated(0);
    EXPECT_EQ(envEntries(), QStringList{QStringLiteral("env.devHost")});
}

// The sheet opens with the caret in a variable's cell: one Escape closes it from there. Renaming a
// configuration is the one edit that Escape cancels first.
TEST_F(ConfigurationsSheetTest, OneEscapeClosesTheSheetUnlessARenameIsCancelled)
{
    ASSERT_NO_FATAL_FAILURE(openWith({{"dev", true, {"a=1"}}, {"prod"}}));
    // Waits until a variable's cell has the focus, since the point is that Escape works from
    // inside it.
    QTRY_VERIFY(qobject_cast<RowEditTextField *>(QApplication::focusWidget()));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    QTRY_VERIFY(!sheet);

    // The first sheet is gone by now, so the member can take a newly opened one.
    sheet = openSheet<ProjectConfigController>(QStringLiteral("configurationsMenuItem"));
    ASSERT_TRUE(sheet);
    QListWidgetItem *item = list()->item(1);
    const QPoint at = list()->visualItemRect(item).center();
    // This click also selects "prod", and cancelling the rename does not undo that. The final
    // comparison therefore expects "prod" as selected and "dev" as not.
    QTest::mouseClick(list()->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(list()->viewport(), Qt::LeftButton, {}, at);
    QLineEdit *cell = nullptr;
    QTRY_VERIFY((cell = list()->findChild<QLineEdit *>(QStringLiteral("configCell"))) &&
                cell->hasFocus());
    QTest::keyClicks(cell, QStringLiteral("staging"));
    // Sent to the name's own line edit: it must drop "staging" and end the edit without closing
    // the sheet.
    QTest::keyClick(cell, Qt::Key_Escape);
    QTRY_VERIFY(!list()->findChild<QLineEdit *>(QStringLiteral("configCell")));
    ASSERT_TRUE(sheet && sheet->isVisible());
    EXPECT_EQ(list()->item(1)->text(), QStringLiteral("prod"));
    // With the rename over, the next Escape goes to whatever has the focus and closes the sheet.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    QTRY_VERIFY(!sheet);
    // Reads the open project directly, so no autosave is needed first.
    EXPECT_EQ(configs(*project()), (QList<Config>{{"dev", false, {"a=1"}}, {"prod", true}}));
}
