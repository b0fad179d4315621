/*
 * Exercises the views around the editor as live widgets: the tab row, the pane container it
 * switches, the inspector's host and the toolbar's status field. Tab positions are read from the
 * control's own layout and then clicked, so a test does not depend on the font, and colours are
 * read from grabbed pixels. Status texts, progress and recoloured output change while the event
 * loop runs, which is why their checks wait. The theme test changes the settings shared by the
 * process and puts them back at its end.
 */
#include "app/ProgressBarView.h"
#include "app/SettingsContainerController.h"
#include "app/TabContainerController.h"
#include "app/ToolbarStatusView.h"
#include "editor/EditorTheme.h"
#include "graph/Notifications.h"
#include "graph/RunSession.h"
#include "output/viewer/OutputTextView.h"
#include "output/viewer/TextViewOutputController.h"
#include "platform/theme/NamedColors.h"
#include "records/GlobalSettings.h"
#include "records/OptionHolder.h"
#include "tests/support/ScreenGrab.h"

#include <QFontMetricsF>
#include <QLabel>
#include <QPointer>
#include <QTest>
#include <QTextCursor>
#include <QToolTip>

#include <gtest/gtest.h>

namespace ulvo::test {
namespace {

TEST(TabSelectControlTest, LaysOutTabsAndHitsAroundThem)
{
    TabSelectControl control;
    control.resize(300, 28);
    control.setItems({{1, QStringLiteral("Inspect"), {}},
                      {2, QStringLiteral("Output"), {}},
                      {4, QStringLiteral("Doc"), {}}});
    const QFontMetricsF metrics(control.titleFont());
    qreal titles = 0;
    // Each title takes 4 points more than its measured text.
    for (const auto &item : control.items())
        titles += metrics.boundingRect(item.title).width() + 4.0;
    // Three tabs have two gaps of 24 and an outer margin of 6 at both ends, so the control needs
    // 48 + 12 = 60 points beyond its titles.
    EXPECT_DOUBLE_EQ(control.fittingSize().width(), titles + 2 * 24.0 + 2 * 6.0);
    const auto &items = control.items();
    EXPECT_DOUBLE_EQ(items[1].rect->left() - items[0].rect->right(), 24.0);

    // Hits are given as positions in the list, not tags: "Output" is at position 1 and has tag 2.
    const QRectF output = *items[1].rect;
    struct Row
    {
        const char *name;
        QPointF point;
        std::optional<qsizetype> hit;
    };
    // The points lie a tenth inside the margins, 8 above and below and 6 at the side. The last one
    // is 9 points left of "Output", which in a gap of 24 leaves 15 to "Inspect", so it hits
    // neither.
    const Row rows[] = {
        {"centre", output.center(), 1},
        {"8 points above", {output.center().x(), output.top() - 7.9}, 1},
        {"8 points below", {output.center().x(), output.bottom() + 7.9}, 1},
        {"6 points to the left", {output.left() - 5.9, output.center().y()}, 1},
        {"beyond the margins", {output.left() - 9, output.center().y()}, std::nullopt},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(control.itemAt(row.point), row.hit);
    }
}

TEST(TabContainerControllerTest, SwitchesPanesByClickAndByCall)
{
    TabContainerController pane;
    pane.resize(400, 500);
    pane.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&pane));
    EXPECT_EQ(pane.currentPane(), TabPane::Inspector);
    EXPECT_EQ(pane.tabControl()->selectedTag(), 1);
    // The cast gives both sides the same pointer type for the comparison.
    EXPECT_EQ(pane.currentController(), static_cast<QWidget *>(pane.settingsContainerController()));

    const QRectF outputTab = *pane.tabControl()->items()[1].rect;
    QTest::mouseClick(pane.tabControl(), Qt::LeftButton, {}, outputTab.center().toPoint());
    EXPECT_EQ(pane.currentPane(), TabPane::Output);
    EXPECT_EQ(pane.currentController(), static_cast<QWidget *>(pane.outputController()));
    EXPECT_TRUE(pane.outputController()->isVisible());
    EXPECT_EQ(pane.tabControl()->selectedTag(), 2);
    grabToScreens(&pane, QStringLiteral("app-tab-pane-output"));

    pane.switchTo(TabPane::Documentation, false);
    EXPECT_EQ(pane.currentController(), static_cast<QWidget *>(pane.docController()));
    // Tags are not positions: Documentation is the third tab and has tag 4.
    EXPECT_EQ(pane.tabControl()->selectedTag(), 4);

    // The browser pane has no controller: nothing shown, no tab selected.
    pane.switchTo(TabPane::Browser, false);
    EXPECT_EQ(pane.currentController(), nullptr);
    EXPECT_EQ(pane.tabControl()->selectedTag(), std::nullopt);
    EXPECT_EQ(pane.currentPane(), TabPane::Browser);
    // A repeated switch must hold as well when the pane has no controller.
    pane.switchTo(TabPane::Browser, false);
    EXPECT_EQ(pane.currentPane(), TabPane::Browser);

    // The pane already shown stays as it is.
    pane.switchTo(TabPane::Output, false);
    // The selection is cleared by hand as a trace: a switch that did its work again would select
    // tag 2, so a tab row still without a selection shows that the call returned early.
    pane.tabControl()->selectTag(std::nullopt);
    pane.switchTo(TabPane::Output, false);
    EXPECT_EQ(pane.tabControl()->selectedTag(), std::nullopt);
    EXPECT_EQ(pane.currentPane(), TabPane::Output);
}

TEST(TabContainerControllerTest, TheOutputPaneDrawsItsTabRowInTheOutputsTheme)
{
    TabContainerController pane;
    pane.resize(400, 300);
    pane.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&pane));
    // The tab row's own pixels, beside the tabs, and the output's below them.
    const auto rowColour = [&pane] {
        // Four pixels in from the right edge and four down, clear of the tabs. Each call grabs the
        // pane afresh, so the colour is the current one.
        return pane.grab().toImage().pixelColor(pane.width() - 4, 4);
    };
    const auto outputColour = [&pane] {
        return pane.outputController()->textView()->palette().color(QPalette::Base);
    };
    EXPECT_EQ(rowColour(), NamedColors::color(QStringLiteral("settingsBackgroundColor")));
    // No appearance of its own: the row follows the window's.
    EXPECT_EQ(pane.tabControl()->appearance(), std::nullopt);

    const QRectF outputTab = *pane.tabControl()->items()[1].rect;
    QTest::mouseClick(pane.tabControl(), Qt::LeftButton, {}, outputTab.center().toPoint());
    EXPECT_EQ(rowColour(), outputColour());
    EXPECT_EQ(pane.tabControl()->appearance(), NamedColors::Appearance::Light);

    // A dark editor theme chosen on a light desktop while the output shows: the output, its bar
    // and the row take the theme, and what is printed takes the theme's appearance.
    TextViewOutputController *output = pane.outputController();
    output->runWillStart();
    output->printIssue(QStringLiteral("Something to read"), ErrorLevel::Warning, nullptr);
    // Reads the colour from the printed text itself. Until the text is there the colour is
    // invalid, which equals no label colour, so the waits below keep trying.
    const auto noticeColour = [output] {
        const QTextCursor found =
            output->textStorage()->document()->find(QStringLiteral("Something to read"));
        return found.isNull() ? QColor() : found.charFormat().foreground().color();
    };
    QTRY_COMPARE(noticeColour(),
                 NamedColors::color(QStringLiteral("labelColor"), NamedColors::Appearance::Light));
    // The steps below tell the theme from the desktop by their difference, so they need a light
    // desktop. The check stands before the settings are touched, and a return here leaves nothing
    // to restore.
    ASSERT_EQ(NamedColors::appearance(), NamedColors::Appearance::Light);
    const EditorTheme dark = EditorTheme::darkEditorTheme();
    const auto options = GlobalSettings::shared().options();
    // Kept as stored, with nothing in it when no theme was set, so that it can be put back at the
    // end.
    const std::optional<QByteArray> before = options->value(globaloptions::kEditorTheme);
    options->setString(dark.themeName(), globaloptions::kEditorTheme);
    saveGlobalSettings(globaloptions::kEditorTheme);
    // Read with no wait in between: the view and the tab row must have taken the theme by the time
    // the settings calls return. The text already printed may follow later.
    EXPECT_EQ(outputColour(), dark.backgroundColor());
    EXPECT_EQ(rowColour(), dark.backgroundColor());
    EXPECT_EQ(pane.tabControl()->appearance(), NamedColors::Appearance::Dark);
    // What is printed already takes it a slice at a time.
    QTRY_COMPARE(noticeColour(),
                 NamedColors::color(QStringLiteral("labelColor"), NamedColors::Appearance::Dark));
    auto *bar = output->findChild<QWidget *>(QStringLiteral("outputBar"));
    ASSERT_TRUE(bar);
    QImage barPixels = bar->grab().toImage();
    // Two pixels above the bottom edge at mid-width, a spot that should show the bar's background.
    EXPECT_EQ(barPixels.pixelColor(barPixels.width() / 2, barPixels.height() - 2),
              dark.backgroundColor());
    grabToScreens(&pane, QStringLiteral("app-tab-pane-output-dark"));

    // The other panes draw in the window's appearance again.
    pane.switchTo(TabPane::Inspector, false);
    EXPECT_EQ(rowColour(), NamedColors::color(QStringLiteral("settingsBackgroundColor")));
    EXPECT_EQ(pane.tabControl()->appearance(), std::nullopt);
    // Later tests share these options, so the earlier theme is stored and announced again; an
    // empty value stands for none.
    options->setValue(before.value_or(QByteArray()), globaloptions::kEditorTheme);
    saveGlobalSettings(globaloptions::kEditorTheme);
}

TEST(TabContainerControllerTest, TheInspectorHostsOnePanelAtATime)
{
    SettingsContainerController host;
    // The pointer turns null by itself when the label is deleted, which the end of the test waits
    // for.
    QPointer<QWidget> first = new QLabel(QStringLiteral("first"));
    host.show(first);
    // Showing the panel that is already there must neither delete it nor add it again.
    host.show(first);
    EXPECT_EQ(host.findChildren<QLabel *>().size(), 1);
    auto *second = new QLabel(QStringLiteral("second"));
    host.show(second);
    EXPECT_EQ(host.currentController(), second);
    // The host deletes a panel it has replaced, possibly after show() has returned, so a caller
    // must not hold on to the old one with a plain pointer.
    QTRY_VERIFY(!first);
}

TEST(ToolbarStatusViewTest, ShowsStatusTextsAndProgress)
{
    ToolbarStatusView view;
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    auto *content = view.contentView();
    EXPECT_EQ(content->statusText()->text(), QStringLiteral("Ready"));
    EXPECT_FALSE(content->progressIndicator()->isVisible());
    EXPECT_EQ(content->progressBar()->opacity(), 0.0);

    content->setStatus(ToolbarStatus::Busy);
    // The text arrives through the event loop, not within setStatus, so it is waited for.
    QTRY_COMPARE(content->statusText()->text(), QStringLiteral("Running"));
    EXPECT_TRUE(content->progressIndicator()->isVisible());
    EXPECT_TRUE(content->progressIndicator()->isAnimating());
    // The text gives up 30 pixels at its end while the spinner shows, and 10 when it does not.
    EXPECT_EQ(content->textTrailingInset(), 30);

    // Paused changes nothing.
    content->setStatus(ToolbarStatus::Paused);
    // Waiting for this text lets the event loop run, so a change that Paused had left pending
    // would have its chance to appear before the spinner is checked.
    content->setStatusText(AttributedText(QStringLiteral("marker")));
    QTRY_COMPARE(content->statusText()->text(), QStringLiteral("marker"));
    EXPECT_TRUE(content->progressIndicator()->isVisible());

    view.setProgress(33.7, false);
    // The bar is 3 pixels wide for each whole percent: 33.7 counts as 33 and gives 99, where the
    // uncut value would give 101.
    QTRY_COMPARE(content->progressBar()->width(), 99);
    EXPECT_EQ(content->progressBar()->opacity(), 1.0);

    // A new value during the growth first jumps to the growth's target.
    view.setProgress(50, true);
    view.setProgress(60, true);
    // Ends at the second value, 60 × 3 = 180, even though the growth to 50 was still under way
    // when it came.
    QTRY_COMPARE(content->progressBar()->width(), 180);

    content->setStatus(ToolbarStatus::Ready);
    view.setProgress(100, true);
    // A full bar does not stay: it fades out and goes back to zero width, ready for the next run.
    QTRY_COMPARE(content->progressBar()->opacity(), 0.0);
    QTRY_COMPARE(content->progressBar()->width(), 0);
    EXPECT_EQ(content->statusText()->text(), QStringLiteral("Ready"));
    EXPECT_FALSE(content->progressIndicator()->isVisible());
    EXPECT_EQ(content->textTrailingInset(), 10);
}

// A text wider than the field is cut with "…" where the field ends and shows whole as the
// field's tool tip; what fits is shown as it is.
TEST(ToolbarStatusViewTest, AWideTextIsCutWithAnEllipsisWhereTheFieldEnds)
{
    ToolbarStatusView view;
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    ToolbarStatusContentView *content = view.contentView();
    StatusTextField *field = content->statusText();
    const QString wide =
        QStringLiteral("WebSocket: waiting for exit condition; the server has not answered yet");
    content->setStatusText(AttributedText(wide));
    // text() is the whole text that was set; shownText() is the part drawn after cutting.
    QTRY_COMPARE(field->text(), wide);
    const QString atRest = field->shownText();
    EXPECT_TRUE(atRest.endsWith(QChar(0x2026))) << atRest.toStdString();
    // Without its last character, the ellipsis, the shown text must be an unchanged beginning of
    // the whole.
    EXPECT_TRUE(wide.startsWith(atRest.chopped(1)));
    EXPECT_GT(atRest.size(), 30) << "cut long before the field ends";
    EXPECT_EQ(field->toolTip(), wide);
    grabToScreens(&view, QStringLiteral("toolbar-status-cut"));

    // Resting the pointer on it shows the whole text.
    QTest::mouseMove(field, field->rect().center());
    QTRY_VERIFY(QToolTip::isVisible());
    EXPECT_EQ(QToolTip::text(), wide);
    // Takes the tip down so that it does not stay over the steps that follow.
    QToolTip::hideText();

    // The spinner takes room from the text, which is then cut earlier.
    content->setStatus(ToolbarStatus::Busy);
    QTRY_COMPARE(content->textTrailingInset(), 30);
    // Set again because the change to Busy puts its own "Running" in the field.
    content->setStatusText(AttributedText(wide));
    QTRY_COMPARE(field->text(), wide);
    EXPECT_TRUE(field->shownText().endsWith(QChar(0x2026)));
    // The inset went from 10 to 30, so the same text has 20 pixels less and loses more characters.
    EXPECT_LT(field->shownText().size(), atRest.size());
    content->setStatus(ToolbarStatus::Ready);
    // The rows below need the full width back before they are measured.
    QTRY_COMPARE(content->textTrailingInset(), 10);

    // What fits, the closing line's right tab stop included, is shown whole without a tool tip;
    // of several lines only the first shows, marked as cut.
    const struct
    {
        const char *name;
        AttributedText text;
        QString shown;
    } rows[] = {
        {"short", AttributedText(QStringLiteral("Running")), QStringLiteral("Running")},
        {"closing line", RunSession::statusLine(3.254), QStringLiteral("Finished\t3.25s")},
        {"two lines", AttributedText(QStringLiteral("first line\nsecond line")),
         QStringLiteral("first line\u2026")},
    };
    // The closing line shows 3.254 seconds as "3.25s" after a tab, and fits. In the two-line row
    // the ellipsis marks the missing second line, not a lack of width.
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        content->setStatusText(row.text);
        QTRY_COMPARE(field->text(), row.text.text());
        EXPECT_EQ(field->shownText(), row.shown);
        // The tool tip is there just when something is hidden, and then holds the whole text, for
        // two lines both of them.
        EXPECT_EQ(field->toolTip(), row.shown == row.text.text() ? QString() : row.text.text());
    }
}

} // namespace
} // namespace ulvo::test
