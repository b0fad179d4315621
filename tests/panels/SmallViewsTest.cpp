/*
 * The small views of the panel kit are driven directly, without a project. Choosing and clearing
 * files goes through real clicks and the view's own file dialog, with signal spies counting what
 * is reported. Drawn parts are rendered to an image and compared pixel by pixel with named colours
 * or with the chosen editor theme. The theme is a setting shared by the whole process, so the test
 * that changes it puts the old value back.
 */
#include "editor/EditorTheme.h"
#include "panels/BorderView.h"
#include "panels/CollectionBottomBar.h"
#include "panels/Labels.h"
#include "panels/LineSeparator.h"
#include "panels/OverlayScroller.h"
#include "panels/SelectCertificateView.h"
#include "panels/SelectFileView.h"
#include "panels/TextViewOutputBar.h"
#include "panels/UlvoTextField.h"
#include "platform/theme/NamedColors.h"
#include "records/GlobalSettings.h"
#include "records/OptionHolder.h"
#include "tests/support/ScreenGrab.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace ulvo;
using ulvo::test::grabToScreens;

namespace {

QColor named(const char *name)
{
    return NamedColors::color(QLatin1String(name));
}

// The view is resized first, so the pixel positions in the tests follow from the size they pass:
// in a view 40 wide, column 39 is the right edge.
QImage render(QWidget &widget, QSize size)
{
    widget.resize(size);
    return widget.grab().toImage();
}

// Runs the row's file dialog, choosing `path`, or cancelling when it is empty.
template <typename View> void choose(View &view, const QString &path)
{
    QTest::mouseClick(view.selectButton(), Qt::LeftButton);
    // The guarded pointer turns null if the dialog deletes itself on closing, so the last check
    // can accept either a deleted or a hidden dialog.
    QPointer<QFileDialog> dialog = view.openPanel();
    // A failed assertion leaves this function and not the test that called it, so the caller's own
    // checks still run.
    ASSERT_NE(dialog, nullptr);
    if (path.isEmpty()) {
        dialog->reject();
        return;
    }
    dialog->selectFile(path);
    // The button box is looked up among the dialog's child widgets, which a native system dialog
    // would not have.
    auto *buttons = dialog->findChild<QDialogButtonBox *>();
    ASSERT_NE(buttons, nullptr);
    QTest::mouseClick(buttons->button(QDialogButtonBox::Open), Qt::LeftButton);
    EXPECT_TRUE(dialog == nullptr || !dialog->isVisible());
}

} // namespace

TEST(SmallViewsTest, FileRowShowsAndClearsTheChoice)
{
    QTemporaryDir folder;
    const QString file = folder.filePath(QStringLiteral("body.json"));
    // The file is created empty because the dialog opens files that exist; its content plays no
    // part.
    QFile(file).open(QIODevice::WriteOnly);

    SelectFileView view(QUrl(), FileMode::Read);
    view.show();
    QSignalSpy selected(&view, &SelectFileView::didSelectFile);
    QSignalSpy cleared(&view, &SelectFileView::didClearFile);
    EXPECT_TRUE(view.selectButton()->isVisible());
    EXPECT_FALSE(view.clearButton()->isVisible());

    // Cancelling comes first, while nothing is chosen: it must send no signal and leave the select
    // button in place.
    choose(view, QString());
    EXPECT_EQ(selected.count(), 0);
    EXPECT_TRUE(view.selectButton()->isVisible());

    choose(view, file);
    ASSERT_EQ(selected.count(), 1);
    EXPECT_EQ(selected.at(0).at(0).toUrl().toLocalFile(), file);
    // The full path is compared and not the visible text, which may be shortened to fit.
    EXPECT_EQ(view.fileSelectField()->fullText(), file);
    EXPECT_FALSE(view.selectButton()->isVisible());
    EXPECT_TRUE(view.clearButton()->isVisible());

    QTest::mouseClick(view.clearButton(), Qt::LeftButton);
    EXPECT_EQ(cleared.count(), 1);
    EXPECT_EQ(view.fileSelectField()->fullText(), QString());
    EXPECT_TRUE(view.selectButton()->isVisible());
}

TEST(SmallViewsTest, WriteModeChoosesFolders)
{
    SelectFileView view(QUrl(), FileMode::Write);
    view.show();
    QTest::mouseClick(view.selectButton(), Qt::LeftButton);
    ASSERT_NE(view.openPanel(), nullptr);
    EXPECT_EQ(view.openPanel()->fileMode(), QFileDialog::Directory);
    // A read-only dialog would not let the user create a folder, so the option must be off when
    // choosing where to write.
    EXPECT_FALSE(view.openPanel()->testOption(QFileDialog::ReadOnly));
    // The dialog is closed before the view that opened it goes away.
    view.openPanel()->reject();
}

TEST(SmallViewsTest, LongPathIsShortenedAtItsHead)
{
    const QString path = QStringLiteral("/very/long/folder/name/that/does/not/fit/client.p12");
    SelectFileView view(QUrl::fromLocalFile(path), FileMode::Read);
    view.resize(180, 30);
    view.show();
    // The path is far too long for 180 points, but it is shortened only once the layout has given
    // the field its width, hence the wait.
    QTRY_VERIFY(view.fileSelectField()->text() != path);
    // The end of the path is kept, so the file name stays readable, and the tooltip still has the
    // whole path.
    EXPECT_TRUE(view.fileSelectField()->text().endsWith(QStringLiteral("client.p12")));
    EXPECT_EQ(view.fileSelectField()->toolTip(), path);
}

TEST(SmallViewsTest, CertificateRowTakesAMaskedPassphraseAndClearsIt)
{
    QTemporaryDir folder;
    const QString file = folder.filePath(QStringLiteral("client.p12"));
    // The file has to exist because the test picks it in the dialog after clearing the row.
    QFile(file).open(QIODevice::WriteOnly);

    // The row starts with a certificate but no passphrase, so the passphrase field is visible and
    // empty from the start.
    SelectCertificateView view(QUrl::fromLocalFile(file), QString());
    view.resize(360, 70);
    view.show();
    QSignalSpy passphrase(&view, &SelectCertificateView::passphraseDidChange);
    QSignalSpy cleared(&view, &SelectCertificateView::didClearCertificate);
    QSignalSpy selected(&view, &SelectCertificateView::didSelectCertificate);
    EXPECT_TRUE(view.passPhraseField()->isVisible());
    EXPECT_EQ(view.passPhraseField()->text(), QString());
    EXPECT_EQ(view.passPhraseField()->echoMode(), QLineEdit::Password);
    EXPECT_TRUE(view.passPhraseField()->isSecure());
    grabToScreens(&view, QStringLiteral("panels-certificate-row"));

    QTest::keyClicks(view.passPhraseField(), QStringLiteral("pw"));
    // One signal per key: the first carries `p` and the second `pw`.
    ASSERT_EQ(passphrase.count(), 2);
    EXPECT_EQ(passphrase.at(1).at(0).toString(), QStringLiteral("pw"));

    // Clearing the certificate clears its passphrase too, and says so.
    QTest::mouseClick(view.clearButton(), Qt::LeftButton);
    EXPECT_EQ(cleared.count(), 1);
    ASSERT_EQ(passphrase.count(), 3);
    // The third signal carries the empty passphrase, so a listener that stores it also forgets the
    // old one.
    EXPECT_EQ(passphrase.at(2).at(0).toString(), QString());
    EXPECT_FALSE(view.passPhraseField()->isVisible());

    choose(view, file);
    EXPECT_EQ(selected.count(), 1);
    EXPECT_TRUE(view.passPhraseField()->isVisible());
    // Choosing the same file again brings the field back empty; the earlier `pw` must not return.
    EXPECT_EQ(view.passPhraseField()->text(), QString());
}

TEST(SmallViewsTest, BorderViewDrawsTheEdgesItIsGiven)
{
    const QColor border = named("primaryBorderColor");
    const QColor background = QColor(Qt::white);
    struct Row
    {
        const char *name;
        void (*set)(BorderView &);
        // The top edge has no column here because it is drawn in every row, even where no edge was
        // asked for.
        bool left, right, bottom;
    };
    const Row rows[] = {
        {"right", [](BorderView &v) { v.setRight(true); }, false, true, false},
        {"all", [](BorderView &v) { v.setAll(true); }, true, true, true},
        {"none", [](BorderView &) {}, false, false, false},
    };
    for (const Row &row : rows) {
        BorderView view;
        view.setBackgroundColor(background);
        row.set(view);
        const QImage image = render(view, QSize(40, 20));
        EXPECT_EQ(image.pixelColor(20, 0), border) << row.name << " top line";
        // The sides are sampled at half height, away from the top and bottom lines, which would
        // otherwise colour the corners.
        EXPECT_EQ(image.pixelColor(0, 10) == border, row.left) << row.name;
        EXPECT_EQ(image.pixelColor(39, 10) == border, row.right) << row.name;
        EXPECT_EQ(image.pixelColor(20, 19) == border, row.bottom) << row.name;
        EXPECT_EQ(image.pixelColor(20, 10), background) << row.name;
    }

    EdgedBorderView edged;
    edged.setBackgroundColor(background);
    edged.setBottom(true);
    const QImage bottom = render(edged, QSize(300, 20));
    // The bottom line of this view stops 20 points short of either side: at a width of 300 it
    // covers columns 20 to 279, so 19 and 280 still show the background.
    EXPECT_EQ(bottom.pixelColor(19, 19), background);
    EXPECT_EQ(bottom.pixelColor(20, 19), border);
    EXPECT_EQ(bottom.pixelColor(279, 19), border);
    EXPECT_EQ(bottom.pixelColor(280, 19), background);
    // The same view is used again, so the bottom edge is switched off first; asking for the top
    // edge must not bring it back.
    edged.setBottom(false);
    edged.setTop(true);
    EXPECT_EQ(render(edged, QSize(300, 20)).pixelColor(150, 19), background);
}

TEST(SmallViewsTest, SeparatorAndBars)
{
    QWidget stack;
    auto *layout = new QVBoxLayout(&stack);
    auto *separator = new LineSeparator;
    layout->addWidget(new QLineEdit);
    layout->addWidget(separator);
    layout->addWidget(new QLineEdit);
    stack.resize(200, 200);
    stack.show();
    // The stack is much taller than its contents need, and the separator must still stay one point
    // high instead of taking a share of the spare room.
    QTRY_COMPARE(separator->height(), 1);
    EXPECT_EQ(separator->grab().toImage().pixelColor(100, 0), named("topSeparator"));

    // The bar takes the editor theme chosen at its next redraw, whatever the desktop's
    // appearance; its top line is the named colour in the theme's appearance.
    TextViewOutputBar bar;
    const auto options = GlobalSettings::shared().options();
    // The setting is kept so that it can be restored after the loop. If there was none, an empty
    // value is written back in its place.
    const std::optional<QByteArray> chosen = options->value(globaloptions::kEditorTheme);
    for (const EditorTheme &theme :
         {EditorTheme::darkEditorTheme(), EditorTheme::lightEditorTheme()}) {
        SCOPED_TRACE(theme.themeName().toStdString());
        options->setString(theme.themeName(), globaloptions::kEditorTheme);
        // The same bar is drawn for both themes and is never told of the change, so it has to look
        // up the setting when it paints.
        const QImage drawn = render(bar, QSize(100, 24));
        EXPECT_EQ(drawn.pixelColor(50, 12), theme.backgroundColor());
        EXPECT_EQ(drawn.pixelColor(50, 0),
                  NamedColors::color(QStringLiteral("primaryBorderColor"), theme.appearance()));
    }
    options->setValue(chosen.value_or(QByteArray()), globaloptions::kEditorTheme);

    CollectionBottomBar bottom;
    bottom.setShouldFill(false);
    const QImage unfilled = render(bottom, QSize(200, 24));
    EXPECT_EQ(unfilled.pixelColor(100, 0), named("primaryBorderColor"));
    // The sample is taken away from the top line, which is drawn whether or not the bar is filled.
    EXPECT_NE(unfilled.pixelColor(150, 12), named("settingsBackgroundColor"));
    bottom.setShouldFill(true);
    EXPECT_EQ(render(bottom, QSize(200, 24)).pixelColor(150, 12), named("settingsBackgroundColor"));
}

TEST(SmallViewsTest, LabelsAreReadOnlyAndSelectableOnlyWhenAsked)
{
    // The markup in the text shows that a label keeps to plain text: the tags are shown as they
    // are and not turned into bold type.
    std::unique_ptr<QLabel> fixed(makeLabel(QStringLiteral("<b>Title</b>"), QFont(), false));
    EXPECT_EQ(fixed->textInteractionFlags(), Qt::NoTextInteraction);
    EXPECT_EQ(fixed->textFormat(), Qt::PlainText);
    std::unique_ptr<QLabel> selectable(makeLabel(QStringLiteral("id"), QFont(), true));
    EXPECT_TRUE(selectable->textInteractionFlags() & Qt::TextSelectableByMouse);
    EXPECT_FALSE(selectable->textInteractionFlags() & Qt::TextEditable);
}

TEST(SmallViewsTest, OverlayScrollerShowsWhileScrollingAndFadesAfterwards)
{
    OverlayScroller scroller(Qt::Vertical);
    scroller.setRange(0, 100);
    scroller.resize(12, 200);
    scroller.show();
    // Being shown is not enough to make the scroller visible; it stays transparent until its value
    // changes.
    EXPECT_EQ(scroller.opacity(), 0);
    scroller.setValue(10);
    EXPECT_EQ(scroller.opacity(), 1);
    // A further scroll while it is visible must keep it fully opaque and not start the fade at
    // once.
    scroller.setValue(20);
    EXPECT_EQ(scroller.opacity(), 1);
    // The fade runs on its own after the last change, so the test waits for it for up to five
    // seconds.
    QTRY_COMPARE_WITH_TIMEOUT(scroller.opacity(), 0.0, 5000);
    EXPECT_EQ(OverlayScroller::zeroWidth(), 0);
}
