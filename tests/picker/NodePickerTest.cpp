// The picker driven as a user does: typing in its field, Up, Down and Return, the description
// beside the list, snippet edit and delete, dragging onto a canvas and the panel's frame.

#include "PickerFixture.h"

#include "canvas/CanvasDragData.h"
#include "graph/Notifications.h"
#include "output/docs/DocLinks.h"
#include "picker/NodePickerWindowController.h"
#include "picker/PickerCatTypeTag.h"
#include "tests/support/ScreenGrab.h"

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QMimeData>
#include <QPointer>
#include <QPushButton>
#include <QTextBrowser>
#include <QToolButton>

using namespace ulvo;
using namespace ulvo::test;

namespace {

class NodePickerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        registerShippedKinds();
        picker = std::make_unique<NodePickerCollectionController>(QStringLiteral("target"));
        picker->setSnippetProvider([this] { return snippets; });
        picker->resize(720, 520);
        picker->show();
        QApplication::setActiveWindow(picker.get());
        picker->filterTextField()->setFocus();
    }

    QLineEdit *field() const { return picker->filterTextField(); }
    void key(Qt::Key key) { QTest::keyClick(field(), key); }
    QString selectedTitle() const
    {
        const int index = picker->selectedItemIndex();
        return index < 0 ? QString() : picker->filteredItems()[index].title;
    }
    QString description() const { return picker->descriptionTextView()->toPlainText(); }

    QList<PickerSnippet> snippets = testSnippets();
    std::unique_ptr<NodePickerCollectionController> picker;
};

// A drag entering the view and dropped at once, as the application delivers it.
void dropOn(QWidget *viewport, const QPoint &at, const QMimeData &mime)
{
    QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, {});
    QCoreApplication::sendEvent(viewport, &enter);
    QDropEvent drop(QPointF(at), Qt::CopyAction, &mime, Qt::LeftButton, {});
    QCoreApplication::sendEvent(viewport, &drop);
}

} // namespace

TEST_F(NodePickerTest, TypingFiltersAtEveryKeystrokeAndUpDownWrapFromTheField)
{
    EXPECT_TRUE(picker->instructionView()->isVisible());
    EXPECT_FALSE(picker->snippetEditControls()->isVisible());

    // With nothing selected Down takes the first entry and Up the last; both wrap.
    key(Qt::Key_Down);
    EXPECT_EQ(selectedTitle(), QStringLiteral("auth"));
    key(Qt::Key_Up);
    EXPECT_EQ(selectedTitle(), QStringLiteral("Checksum"));
    key(Qt::Key_Down);
    EXPECT_EQ(selectedTitle(), QStringLiteral("auth"));
    key(Qt::Key_Up);
    key(Qt::Key_Up);
    EXPECT_EQ(selectedTitle(), QStringLiteral("Login flow"));
    EXPECT_FALSE(picker->instructionView()->isVisible());
    EXPECT_TRUE(field()->hasFocus()) << "the keys never take the focus from the field";

    // Each keystroke filters and empties the selection.
    const QList<QPair<QChar, QStringList>> steps = {
        {u'o', {}}, {u'a', {}}, {u'u', {}}, {u't', {}}, {u'h', {"browser", "signer", "Login flow"}},
    };
    for (const auto &[letter, expected] : steps) {
        QTest::keyClick(field(), letter.toLatin1());
        EXPECT_EQ(titles(picker->filteredItems()),
                  titles(filterPickerItems(picker->items(), field()->text())));
        EXPECT_EQ(picker->selectedItemIndex(), -1) << "after " << field()->text().toStdString();
        if (!expected.isEmpty()) {
            EXPECT_EQ(titles(picker->filteredItems()), expected);
        }
    }
    EXPECT_TRUE(picker->filterImageButton()->isChecked());
    key(Qt::Key_Up);
    EXPECT_EQ(selectedTitle(), QStringLiteral("Login flow"));
    key(Qt::Key_Down);
    EXPECT_EQ(selectedTitle(), QStringLiteral("browser"));

    // Nothing matches: both headers stay, and Up, Down and Return do nothing.
    int picks = 0;
    QObject::connect(&Notifications::shared(), &Notifications::nodeSelectorDismissedWithNode,
                     picker.get(), [&picks] { ++picks; });
    field()->setText(QStringLiteral("qqqzzz"));
    EXPECT_EQ(picker->collectionView()->model()->rowCount(), 2);
    for (Qt::Key pressed : {Qt::Key_Down, Qt::Key_Up, Qt::Key_Return})
        key(pressed);
    EXPECT_EQ(picker->selectedItemIndex(), -1);
    EXPECT_EQ(picks, 0);

    // Spaces list everything, yet the icon shows that the field holds something.
    field()->setText(QStringLiteral("   "));
    EXPECT_EQ(picker->filteredItems().size(), 24);
    EXPECT_TRUE(picker->filterImageButton()->isChecked());
    field()->clear();
    EXPECT_FALSE(picker->filterImageButton()->isChecked());
}

TEST_F(NodePickerTest, TheSelectionShowsItsPageOrItsDescriptionAndItsTag)
{
    QTest::keyClicks(field(), QStringLiteral("hash"));
    key(Qt::Key_Down);
    EXPECT_TRUE(description().startsWith(QStringLiteral("Hash")));
    EXPECT_TRUE(description().contains(QStringLiteral("hashes its input")));
    PickerCatTypeTag *tag = picker->pickerCatTag();
    EXPECT_EQ(tag->text(), QStringLiteral("NODE"));
    EXPECT_EQ(tag->height(), 24);
    const int nodeWidth = tag->width();
    QToolButton *edit = picker->snippetEditControls()->findChild<QToolButton *>(
        QStringLiteral("editSnippetButton"));
    ASSERT_TRUE(edit);
    EXPECT_FALSE(edit->isVisible()) << "a node kind cannot be edited";

    // A snippet's description is its own markdown, or "File Snippet".
    field()->setText(QStringLiteral("oauth session"));
    key(Qt::Key_Down);
    EXPECT_EQ(description(), QStringLiteral("Signs in and keeps the token."));
    EXPECT_EQ(tag->text(), QStringLiteral("SNIPPET"));
    EXPECT_GT(tag->width(), nodeWidth) << "the tag follows its text";
    EXPECT_EQ(tag->fillColor(), QColor(0x4f, 0x6a, 0x8f));
    EXPECT_TRUE(edit->isVisible());
    field()->setText(QStringLiteral("o"));
    // The list lays itself out and the row of controls follows the wider tag on the next turn
    // of the event loop.
    QCoreApplication::processEvents();
    grabToScreens(picker.get(), QStringLiteral("picker-snippet"));
    field()->setText(QStringLiteral("checksum"));
    key(Qt::Key_Down);
    EXPECT_EQ(description(), QStringLiteral("File Snippet"));
}

TEST_F(NodePickerTest, LinksInADescriptionFollowTheLinkPolicy)
{
    QStringList opened;
    DocLinks::setExternalOpener([&opened](const QUrl &url) { opened.append(url.toString()); });
    DocLinks::setExampleOpener([&opened](const QUrl &url) { opened.append(url.toString()); });
    key(Qt::Key_Up); // a snippet: its description is outside text

    EXPECT_FALSE(picker->followLink(QStringLiteral("ulvo://example/?id=Welcome")))
        << "a snippet's text may not open an example";
    EXPECT_FALSE(picker->followLink(QStringLiteral("file:///etc/passwd")));
    EXPECT_TRUE(picker->followLink(QStringLiteral("https://example.org/help")));
    EXPECT_EQ(opened, QStringList({"https://example.org/help"}));

    // A documentation link to a listed kind selects it; one to an unlisted kind does nothing.
    EXPECT_TRUE(picker->followLink(QStringLiteral("ulvo://docs/index/nodes/regex")));
    EXPECT_EQ(selectedTitle(), QStringLiteral("regex"));
    field()->setText(QStringLiteral("hash"));
    EXPECT_FALSE(picker->followLink(QStringLiteral("ulvo://docs/index/nodes/regex")));
    EXPECT_EQ(picker->selectedItemIndex(), -1);
    DocLinks::setExternalOpener({});
    DocLinks::setExampleOpener({});
}

TEST_F(NodePickerTest, ReturnAddsToThePickersOwnCanvasEveryTimeAndThePickerStaysOpen)
{
    CanvasWindow own;
    CanvasWindow other;
    picker = std::make_unique<NodePickerCollectionController>(own.project->transientId());
    picker->setSnippetProvider([this] { return snippets; });
    picker->show();
    // The other document is the active one; the pick still goes to the picker's own.
    QApplication::setActiveWindow(other.controller.get());
    picker->filterTextField()->setFocus();

    QTest::keyClicks(field(), QStringLiteral("hash"));
    key(Qt::Key_Down);
    key(Qt::Key_Return);
    key(Qt::Key_Return);
    EXPECT_EQ(own.kinds(), QStringList({"hash", "hash"}));
    EXPECT_TRUE(other.kinds().isEmpty());
    EXPECT_TRUE(picker->isVisible());
    EXPECT_EQ(selectedTitle(), QStringLiteral("hash"));

    // Return in the list does the same.
    field()->clear();
    key(Qt::Key_Down);
    picker->collectionView()->setFocus();
    QTest::keyClick(picker->collectionView(), Qt::Key_Return);
    EXPECT_EQ(own.kinds(), QStringList({"hash", "hash", "auth"}));

    // A snippet is handed over by its file.
    QStringList inserted;
    QObject::connect(&Notifications::shared(), &Notifications::nodeSelectorDismissedWithSnippet,
                     picker.get(), [&inserted](const QString &path, const QString &target) {
                         inserted.append(path + QLatin1Char(' ') + target);
                     });
    key(Qt::Key_Up);
    key(Qt::Key_Return);
    EXPECT_EQ(inserted,
              QStringList({"/snippets/checksum.ulvosnippet " + own.project->transientId()}));
}

TEST_F(NodePickerTest, ADraggedKindLandsWhereItIsDropped)
{
    CanvasWindow canvas;
    QTest::keyClicks(field(), QStringLiteral("hash"));
    key(Qt::Key_Down);
    const std::unique_ptr<QMimeData> mime = picker->dragMimeData(QPoint(20, 10));
    EXPECT_TRUE(mime->hasFormat(CanvasDragData::nodeFormat));
    NodeDragScroll *scroller = canvas.controller->scroller();
    dropOn(scroller->viewport(), scroller->mapFromScene(QPointF(300, 200)), *mime);
    ASSERT_EQ(canvas.kinds(), QStringList({"hash"}));
    // The image's corner is 20 left of and 10 above the pointer.
    EXPECT_EQ(canvas.project->nodes().first()->canvasOrigin(), QPointF(280, 210));

    picker->collectionView()->clearSelection();
    EXPECT_EQ(picker->dragMimeData(QPoint()), nullptr);
}

TEST_F(NodePickerTest, DeletingASnippetAsksThenListsEverythingAgain)
{
    QList<QString> edited;
    QList<QString> removed;
    picker->setSnippetEditor([&edited](const PickerSnippet &s) { edited.append(s.path); });
    picker->setSnippetRemover([&](const PickerSnippet &s) {
        removed.append(s.path);
        snippets.removeIf([&s](const PickerSnippet &kept) { return kept.path == s.path; });
    });
    QTest::keyClicks(field(), QStringLiteral("checksum"));
    key(Qt::Key_Down);
    auto *controls = picker->snippetEditControls();
    QTest::mouseClick(controls->findChild<QToolButton *>(QStringLiteral("editSnippetButton")),
                      Qt::LeftButton);
    EXPECT_EQ(edited, QStringList({"/snippets/checksum.ulvosnippet"}));

    const auto answer = [&](QMessageBox::StandardButton button) {
        QTest::mouseClick(controls->findChild<QToolButton *>(QStringLiteral("deleteSnippetButton")),
                          Qt::LeftButton);
        QMessageBox *alert = nullptr;
        QTRY_VERIFY((alert = picker->findChild<QMessageBox *>(
                         QStringLiteral("deleteSnippetAlert"))) != nullptr);
        EXPECT_EQ(alert->text(), QStringLiteral("Delete snippet"));
        EXPECT_EQ(alert->informativeText(),
                  QStringLiteral("Are you sure you want to delete this snippet?"));
        EXPECT_EQ(alert->defaultButton(), alert->button(QMessageBox::Cancel));
        QPointer<QMessageBox> gone(alert);
        QTest::mouseClick(alert->button(button), Qt::LeftButton);
        QTRY_VERIFY(gone.isNull());
    };
    answer(QMessageBox::Cancel);
    EXPECT_TRUE(removed.isEmpty());
    EXPECT_EQ(selectedTitle(), QStringLiteral("Checksum"));

    answer(QMessageBox::Ok);
    EXPECT_EQ(removed, QStringList({"/snippets/checksum.ulvosnippet"}));
    EXPECT_EQ(field()->text(), QStringLiteral("checksum")) << "the field keeps its text";
    EXPECT_EQ(picker->filteredItems().size(), 23) << "yet every entry is listed";
    EXPECT_EQ(picker->selectedItemIndex(), -1);
    EXPECT_TRUE(description().isEmpty());
    EXPECT_TRUE(picker->instructionView()->isVisible());
}

TEST_F(NodePickerTest, TheSavedSnippetReplacesItsEntryAndIsSelected)
{
    PickerSnippet saved = snippets[0];
    saved.name = QStringLiteral("Sign in");
    saved.description = QStringLiteral("Now *renamed*.");
    picker->updateSnippetItem(saved);
    EXPECT_EQ(selectedTitle(), QStringLiteral("Sign in"));
    EXPECT_EQ(description(), QStringLiteral("Now renamed."));
    EXPECT_EQ(titles(filterPickerItems(picker->items(), QStringLiteral("sign in"))),
              QStringList({"Sign in"}));
}

TEST_F(NodePickerTest, ThePanelReopensWhereItWasLeft)
{
    QWidget documentWindow;
    documentWindow.resize(1000, 800);
    documentWindow.show();
    QPointer<NodePickerWindowController> panel =
        new NodePickerWindowController(QStringLiteral("target"), &documentWindow);
    panel->show();
    panel->setGeometry(140, 120, 640, 480);
    QTest::keyClicks(panel->picker()->filterTextField(), QStringLiteral("re"));
    QTest::keyClick(panel->picker()->filterTextField(), Qt::Key_Down);
    grabToScreens(panel, QStringLiteral("picker"));
    const QRect frame = panel->geometry();
    panel->close();
    QTRY_VERIFY(panel.isNull());

    auto *reopened = new NodePickerWindowController(QStringLiteral("target"), &documentWindow);
    reopened->show();
    EXPECT_EQ(reopened->geometry(), frame);
    EXPECT_EQ(reopened->objectName(), QStringLiteral("nodeSelectorWindow"));
    EXPECT_TRUE(reopened->windowFlags().testFlag(Qt::Tool));
}
