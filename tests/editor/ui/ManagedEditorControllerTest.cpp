/*
 * Builds real editor controllers and toolbars, drives them with key presses, mouse clicks and
 * direct calls, and compares what the widgets show with what comes back out. A document goes in
 * through load(), is shown as editor text and toolbar selections, and is read back with
 * currentDocument(), so many checks are round trips. Settings and notifications live in
 * process-wide singletons: a test stores a value first and then emits the signal that makes open
 * editors read it. Colours arrive asynchronously from a highlighter service, so tests that need
 * them poll with a timeout. The toolbar tests near the end run without the controller fixture and
 * make their own toolbars.
 */
#include "editor/ui/ManagedEditorController.h"

#include "editor/EditorThemes.h"
#include "editor/HighlightServiceManager.h"
#include "editor/ui/EditorFindBar.h"
#include "editor/ui/EditorManager.h"
#include "editor/ui/EditorRuler.h"
#include "editor/ui/EditorView.h"
#include "editor/ui/ManagedEditorToolbar.h"
#include "graph/Notifications.h"
#include "platform/theme/DesktopAppearance.h"
#include "records/GlobalSettings.h"
#include "tests/support/Readability.h"
#include "tests/support/ScreenGrab.h"

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>
#include <QToolButton>
#include <QVBoxLayout>

#include <functional>

using namespace ulvo;

namespace {

// Stops at the first block whose layout carries formats. The colours sit in the block layouts and
// not in the text, so this can tell a coloured document from a plain one without reading or
// changing its content.
bool anyColour(const QTextDocument &document)
{
    for (QTextBlock block = document.firstBlock(); block.isValid(); block = block.next()) {
        if (!block.layout()->formats().isEmpty())
            return true;
    }
    return false;
}

// The settings are shared by the whole process, so SetUp writes the theme and the brace setting
// again before each test, and a test may leave the brace setting changed. Both are written before
// the controller is made, so that it starts from them.
struct ControllerFixture : testing::Test
{
    void SetUp() override
    {
        GlobalSettings::shared().options()->setString(QStringLiteral("Default dark theme"),
                                                      globaloptions::kEditorTheme);
        GlobalSettings::shared().options()->setBool(true,
                                                    globaloptions::kEditorHighlightMatchingBraces);
        controller = std::make_unique<ManagedEditorController>(EditorToolbarOptions(), true);
        // The lambda holds its own copy of the shared pointer, which keeps the service manager
        // alive for as long as the highlighter keeps the provider, whatever becomes of the
        // fixture's member.
        controller->editorManager()->highlighter().setServiceProvider(
            [service = service] { return service->service(); });
        controller->resize(640, 360);
        controller->show();
    }

    std::shared_ptr<HighlightServiceManager> service =
        std::make_shared<HighlightServiceManager>(QStringLiteral(ULVO_HIGHLIGHTER_EXECUTABLE));
    // Declared after the service, so it is destroyed first and the fixture's reference to the
    // service outlasts the controller.
    std::unique_ptr<ManagedEditorController> controller;
};

TEST_F(ControllerFixture, LoadsADocumentWithItsFlagsAndShowsItInTheToolbar)
{
    Document document(DocumentLang::JSON, QStringLiteral("{\"a\": \"{{env.x}}\"}"),
                      StringEncoding::isoLatin1);
    // The wrap flag is left out on purpose of the NoWrap check below, while the variable flag must
    // turn on completion in both the view and the editor manager.
    document.flags = {OptionFlag::variable, OptionFlag::autoPair};
    document.lineEnding = DocumentLineEnding::CRLF;
    controller->load(document);
    EditorView *view = controller->textView();
    EXPECT_TRUE(view->enableAutoComplete());
    EXPECT_TRUE(controller->editorManager()->autoCompleteEnabled());
    EXPECT_TRUE(view->autoPair());
    EXPECT_EQ(view->lineWrapMode(), QPlainTextEdit::NoWrap) << "no wrap flag";
    ManagedEditorToolbar *toolbar = controller->toolbar();
    EXPECT_EQ(toolbar->languageSelector()->currentText(), QStringLiteral("JSON"));
    EXPECT_EQ(toolbar->encodingSelector()->currentText(), QStringLiteral("iso-8859-1"));
    EXPECT_EQ(toolbar->lineEndingSelector()->currentText(), QStringLiteral("CRLF"));
    EXPECT_EQ(toolbar->selectedLineEnding(), DocumentLineEnding::CRLF);
    EXPECT_TRUE(controller->formatJsonAction()->isEnabled());

    // Reads everything back without an edit in between. The flag lists are compared as lists, so
    // their order has to survive as well as their content.
    const Document back = controller->currentDocument();
    EXPECT_EQ(back.language, DocumentLang::JSON);
    EXPECT_EQ(back.encoding, StringEncoding::isoLatin1);
    EXPECT_EQ(back.flags, document.flags);
    EXPECT_EQ(back.body, document.body);
}

// The popup shows XHTML under the HTML item, so the popup's text cannot tell the two apart. The
// controller has to keep the loaded language itself, or saving an untouched document would change
// its type.
TEST_F(ControllerFixture, XhtmlShowsAsHtmlAndStaysXhtml)
{
    controller->load(Document(DocumentLang::XHTML, QStringLiteral("<p/>"), StringEncoding::utf8));
    EXPECT_EQ(controller->toolbar()->languageSelector()->currentText(), QStringLiteral("HTML"));
    EXPECT_EQ(controller->currentDocument().language, DocumentLang::XHTML);
}

// One document and what it must become. lastEditPosition counts UTF-16 units in body with its
// stored breaks, while caret counts them in editorText, where a break is one line feed. In
// "ab\r\ncd" the letter d is at 5; in "ab\ncd" it is at 4.
struct LineEndingCase
{
    const char *name;
    const char *body;
    DocumentLineEnding lineEnding;
    qint64 lastEditPosition;
    const char *editorText;
    int caret;
    const char *savedBody;
};

// Joins the controller fixture with a parameter, so SetUp runs afresh for each row and no caret or
// text carries over from the row before.
class LineEndings : public ControllerFixture, public testing::WithParamInterface<LineEndingCase>
{
};

// Loading turns the breaks into line feeds and moves the offset to match; reading back does the
// reverse with the document's own line ending. For the mixed row, c is at 5 in the stored body, at
// 4 in the editor and at 6 in "a\r\nb\r\nc\r\n".
TEST_P(LineEndings, EditorHoldsLineFeedsAndOffsetsKeepTheirCharacter)
{
    const LineEndingCase &c = GetParam();
    Document document(DocumentLang::Text, QString::fromLatin1(c.body), StringEncoding::utf8);
    document.lineEnding = c.lineEnding;
    document.lastEditPosition = c.lastEditPosition;
    controller->load(document);
    EXPECT_EQ(controller->textView()->text(), QString::fromLatin1(c.editorText));
    EXPECT_EQ(controller->textView()->textCursor().position(), c.caret);
    const Document back = controller->currentDocument();
    EXPECT_EQ(back.body, QString::fromLatin1(c.savedBody));
    EXPECT_EQ(back.lineEnding, c.lineEnding);
    // The same character, a line break standing for the first unit of the document's one.
    const QString breakStart = lineBreakText(c.lineEnding).left(1);
    // Compares the characters at the two offsets rather than the numbers, which differ under CRLF.
    // In the row whose position falls inside a pair, offset 3 is the line feed of "\r\n": the
    // caret goes to 2, and the saved offset must point at the carriage return.
    EXPECT_EQ(QString::fromLatin1(c.savedBody).mid(back.lastEditPosition, 1),
              QString::fromLatin1(c.editorText).mid(c.caret, 1).replace(u'\n', breakStart));
}

INSTANTIATE_TEST_SUITE_P(
    Controller, LineEndings,
    testing::Values(LineEndingCase{"CrLfBodyShownWithLf", "ab\r\ncd", DocumentLineEnding::LF, 5,
                                   "ab\ncd", 4, "ab\ncd"},
                    LineEndingCase{"CrLfBodyKeepsCrLf", "ab\r\ncd", DocumentLineEnding::CRLF, 5,
                                   "ab\ncd", 4, "ab\r\ncd"},
                    LineEndingCase{"MixedBreaksTakeTheDocumentsEnding", "a\rb\r\nc\n",
                                   DocumentLineEnding::CRLF, 5, "a\nb\nc\n", 4, "a\r\nb\r\nc\r\n"},
                    LineEndingCase{"PositionInsideAPairMeansItsBreak", "ab\r\ncd",
                                   DocumentLineEnding::CRLF, 3, "ab\ncd", 2, "ab\r\ncd"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(ControllerFixture, LanguageAndLineEndingChangesEditNothing)
{
    Document document(DocumentLang::JSON, QStringLiteral("{\"a\": 1}"), StringEncoding::utf8);
    controller->load(document);
    // The typed space gives the document an undo history. If a later step set the text anew, that
    // history would be lost and the count compared below would differ.
    QTest::keyClick(controller->textView(), Qt::Key_End);
    QTest::keyClicks(controller->textView(), QStringLiteral(" "));
    // The colours come from the service after the edit, so the test waits up to 20 seconds for a
    // first coloured block before it counts the undo steps.
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return anyColour(*controller->textView()->document()); }, 20000));
    const int undoSteps = controller->textView()->document()->availableUndoSteps();

    // Going to plain text has to drop the colours within the call, with no wait, whereas going
    // back to JSON needs a new answer from the service and is polled for.
    controller->setLanguage(DocumentLang::Text);
    EXPECT_FALSE(anyColour(*controller->textView()->document())) << "colours go at once";
    controller->setLanguage(DocumentLang::JSON);
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return anyColour(*controller->textView()->document()); }, 20000));
    // Sets the popup and then calls the controller's handler, so the toolbar and the controller
    // both hold CR before the document is read back. The undo count shows that the text itself was
    // not rewritten to get there.
    controller->toolbar()->select(DocumentLineEnding::CR);
    controller->lineEndingChanged(DocumentLineEnding::CR);
    EXPECT_EQ(controller->textView()->document()->availableUndoSteps(), undoSteps);
    EXPECT_EQ(controller->currentDocument().lineEnding, DocumentLineEnding::CR);
}

// Covers the three results of formatting: text replaced, text refused as invalid, and text that is
// valid but too deeply nested. In the last two the editor's text must stay exactly as it was.
TEST_F(ControllerFixture, FormatsJsonAsOneUndoableEditOrSaysWhereItFails)
{
    // Both settings are stored as strings, even the yes-or-no one. SetUp does not write them, so
    // this test fixes the indent itself before formatting; two spaces for one level give four in
    // front of the array's items.
    GlobalSettings::shared().options()->setString(QStringLiteral("1"), globaloptions::kUsesSpaces);
    GlobalSettings::shared().options()->setString(QStringLiteral("2"), globaloptions::kIndentSize);
    const QString compact = QStringLiteral("{\"a\":[1,2]}");
    controller->load(Document(DocumentLang::JSON, compact, StringEncoding::utf8));
    controller->formatJSON();
    EXPECT_EQ(controller->textView()->text(),
              QStringLiteral("{\n  \"a\": [\n    1,\n    2\n  ]\n}"));
    EXPECT_EQ(controller->textView()->textCursor().position(), 0);
    // A single undo must bring back the compact text, which holds only if the formatter replaces
    // the text as one edit step.
    controller->textView()->undo();
    EXPECT_EQ(controller->textView()->text(), compact);

    controller->textView()->setPlainText(QStringLiteral("{\n\"a\": 1,\n\"b\": tru\n}"));
    controller->formatJSON();
    EXPECT_EQ(controller->textView()->text(), QStringLiteral("{\n\"a\": 1,\n\"b\": tru\n}"));
    // The notice is looked up by its object name because it is made when needed and removed again.
    // This pointer must not be used once the wait below has seen the label go, so the last part
    // looks it up anew.
    QLabel *notice = controller->findChild<QLabel *>(QStringLiteral("notice"));
    ASSERT_NE(notice, nullptr);
    EXPECT_EQ(notice->text(), QStringLiteral("Invalid JSON near line 3"));
    auto *effect = qobject_cast<QGraphicsOpacityEffect *>(notice->graphicsEffect());
    ASSERT_NE(effect, nullptr);
    // Waiting until the fade is nearly done makes the grab that follows show the notice at full
    // strength.
    EXPECT_TRUE(QTest::qWaitFor([&] { return effect->opacity() > 0.99; }, 2000)) << "fades in";
    test::grabToScreens(controller.get(), QStringLiteral("managed-editor-notice"));
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return !controller->findChild<QLabel *>(QStringLiteral("notice")); }, 5000))
        << "the notice goes after two seconds";

    // Valid JSON too deep to format is left as it is, and not called invalid.
    const QString deep = QString(2000, QLatin1Char('[')) + QString(2000, QLatin1Char(']'));
    // The text opens 2000 arrays and closes them all again, so it is well-formed and fails only on
    // the 512-level limit. The notice has to give that reason.
    controller->textView()->setPlainText(deep);
    controller->formatJSON();
    EXPECT_EQ(controller->textView()->text(), deep);
    notice = controller->findChild<QLabel *>(QStringLiteral("notice"));
    ASSERT_NE(notice, nullptr);
    EXPECT_EQ(notice->text(),
              QStringLiteral("Not formatted: it is nested more than 512 levels deep"));
}

// The line is one more than the number of line feeds before the offset. In this text the line
// feeds are at 1 and 9, so offset 13, the space after "b", and offset 10, the quote that opens the
// line, both give 3.
TEST(ManagedEditorController, InvalidJsonNamesTheLineOfTheError)
{
    const QString text = QStringLiteral("{\n\"a\": 1,\n\"b\" 2\n}");
    const qsizetype middleOfLine3 = text.indexOf(QStringLiteral("\" 2")) + 1;
    EXPECT_EQ(ManagedEditorController::invalidJsonMessage(text, middleOfLine3),
              QStringLiteral("Invalid JSON near line 3"));
    EXPECT_EQ(
        ManagedEditorController::invalidJsonMessage(text, text.indexOf(QStringLiteral("\"b"))),
        QStringLiteral("Invalid JSON near line 3"))
        << "the start of line 3";
    // A negative offset means that no position is known, and the message then leaves out the line.
    EXPECT_EQ(ManagedEditorController::invalidJsonMessage(text, -1),
              QStringLiteral("Invalid JSON"));
    // The first letter takes two bytes in UTF-8, so the bytes run 0 and 1 for it, 2 for the line
    // feed, 3 for the quote and 4 for x. Counted in UTF-16 units the text is only 4 long, and
    // offset 4 would lie past its last unit.
    EXPECT_EQ(ManagedEditorController::invalidJsonMessage(QStringLiteral("é\n\"x"), 4),
              QStringLiteral("Invalid JSON near line 2"))
        << "offsets count UTF-8 bytes";
}

TEST_F(ControllerFixture, FlagsSwitchPairingWrappingAndVariables)
{
    Document document(DocumentLang::JSON, QStringLiteral("[1]"), StringEncoding::utf8);
    controller->load(document);
    // The first argument is the complete new list and the second the one flag that changed, so
    // each call below repeats the flags already on. A list holding just the new flag would switch
    // the others off.
    controller->flagsChanged({OptionFlag::wrap}, OptionFlag::wrap);
    EXPECT_EQ(controller->textView()->lineWrapMode(), QPlainTextEdit::WidgetWidth);
    controller->flagsChanged({OptionFlag::wrap, OptionFlag::autoPair}, OptionFlag::autoPair);
    EXPECT_TRUE(controller->textView()->autoPair());
    controller->flagsChanged({OptionFlag::wrap, OptionFlag::autoPair, OptionFlag::variable},
                             OptionFlag::variable);
    EXPECT_TRUE(controller->textView()->enableAutoComplete());
    // The flags come back in the order of the last list passed in, with the earlier ones still
    // set.
    EXPECT_EQ(controller->currentDocument().flags,
              (QList<OptionFlag>{OptionFlag::wrap, OptionFlag::autoPair, OptionFlag::variable}));
}

// The bracket just before the caret is the one matched. In "[[1], 2]" the outer pair is at 0 and 7
// and the inner one at 1 and 3, so one step right marks the outer pair and a second step marks the
// inner one.
TEST_F(ControllerFixture, BracesAreMarkedAsTheUserMovesTheCaret)
{
    controller->load(
        Document(DocumentLang::JSON, QStringLiteral("[[1], 2]"), StringEncoding::utf8));
    EditorView *view = controller->textView();
    view->setFocus();
    EXPECT_TRUE(view->matchingBraceMarks().empty()) << "placing the caret on load marks nothing";
    QTest::keyClick(view, Qt::Key_Right);
    EXPECT_EQ(view->matchingBraceMarks(), (std::vector<int>{0, 7}));
    QTest::keyClick(view, Qt::Key_Right);
    EXPECT_EQ(view->matchingBraceMarks(), (std::vector<int>{1, 3}));
    // Typing turns the text into "[[x1], 2]" with the caret after x. The old marks would be out of
    // place by then, and no bracket stands before the caret to give new ones.
    QTest::keyClicks(view, QStringLiteral("x"));
    EXPECT_TRUE(view->matchingBraceMarks().empty()) << "cleared by the edit, none at the new caret";

    // Stored without an announcement and before the second controller exists, so that controller
    // takes the value when it is made. The fixture's next SetUp turns the setting on again.
    GlobalSettings::shared().options()->setBool(false,
                                                globaloptions::kEditorHighlightMatchingBraces);
    ManagedEditorController off(EditorToolbarOptions(), false);
    off.load(Document(DocumentLang::JSON, QStringLiteral("[1]"), StringEncoding::utf8));
    off.show();
    QTest::keyClick(off.textView(), Qt::Key_Right);
    QTest::keyClick(off.textView(), Qt::Key_Right);
    EXPECT_TRUE(off.textView()->matchingBraceMarks().empty()) << "the setting is off";
}

TEST_F(ControllerFixture, FollowsTheBraceSettingWhenItIsAnnouncedKeepingUndo)
{
    // Stores the value before emitting, because the signal carries just the setting's key and a
    // listener has to read the value back from the settings.
    const auto announce = [](bool on) {
        GlobalSettings::shared().options()->setBool(on,
                                                    globaloptions::kEditorHighlightMatchingBraces);
        emit Notifications::shared().globalSettingChanged(
            globaloptions::kEditorHighlightMatchingBraces);
    };
    // A second editor made before the change follows it as well.
    ManagedEditorController other(EditorToolbarOptions(), false);
    controller->load(Document(DocumentLang::JSON, QStringLiteral("[1]"), StringEncoding::utf8));
    EditorView *view = controller->textView();
    view->setFocus();
    // End and a comma give "[1],", and Left puts the caret at 3, right after the closing bracket,
    // so 0 and 2 are marked. The comma also leaves an undo step for the end of the test.
    QTest::keyClick(view, Qt::Key_End);
    QTest::keyClicks(view, QStringLiteral(","));
    QTest::keyClick(view, Qt::Key_Left);
    ASSERT_EQ(view->matchingBraceMarks(), (std::vector<int>{0, 2}));

    announce(false);
    EXPECT_FALSE(controller->highlightMatchingBraces());
    EXPECT_FALSE(other.highlightMatchingBraces());
    EXPECT_TRUE(view->matchingBraceMarks().empty()) << "cleared at once";
    // Leaves position 3 and comes back to it, a place that was marked while the setting was on.
    // The caret is then where the next announcement must mark the pair with no further move.
    QTest::keyClick(view, Qt::Key_Left);
    QTest::keyClick(view, Qt::Key_Right);
    EXPECT_TRUE(view->matchingBraceMarks().empty()) << "caret moves mark nothing while off";

    announce(true);
    EXPECT_TRUE(other.highlightMatchingBraces());
    EXPECT_EQ(view->matchingBraceMarks(), (std::vector<int>{0, 2})) << "marked at once";
    // Another setting's announcement leaves the marks alone.
    emit Notifications::shared().globalSettingChanged(globaloptions::kIndentWrappedLines);
    EXPECT_EQ(view->matchingBraceMarks(), (std::vector<int>{0, 2}));

    // Undo takes out the comma typed at the start. This works only if switching the marks off and
    // on neither cleared the undo history nor added steps of its own.
    QTest::keyClick(view, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(view->text(), QStringLiteral("[1]")) << "the typing is still undoable";
}

// The text has "tw" at 4, 8 and 18, the one at 8 with a capital T. Return goes 4, 8, 18 and back
// to 4; with Shift it goes the other way, from 4 round to 18.
TEST_F(ControllerFixture, FindsAsTheUserTypesAndStepsThroughMatches)
{
    controller->load(Document(DocumentLang::Text, QStringLiteral("one two\nTwo three two"),
                              StringEncoding::utf8));
    EditorView *view = controller->textView();
    // The window has to be active before the find shortcut is pressed, since Qt gives shortcuts to
    // the active window.
    controller->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(controller.get()));
    view->setFocus();
    QTest::keyClick(view, Qt::Key_F, Qt::ControlModifier);
    ASSERT_TRUE(controller->findBar()->isVisible());
    QLineEdit *field = controller->findBar()->field();
    // Typing t already selects the match at 4. The w that follows must widen that match and not
    // move on to 8, so a search while typing starts from the start of the current match.
    QTest::keyClicks(field, QStringLiteral("tw"));
    EXPECT_EQ(view->textCursor().selectionStart(), 4);
    EXPECT_EQ(view->textCursor().selectedText(), QStringLiteral("tw"));
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_EQ(view->textCursor().selectionStart(), 8) << "case is ignored";
    QTest::keyClick(field, Qt::Key_Return);
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_EQ(view->textCursor().selectionStart(), 4) << "wraps around";
    QTest::keyClick(field, Qt::Key_Return, Qt::ShiftModifier);
    EXPECT_EQ(view->textCursor().selectionStart(), 18);
    QTest::keyClick(field, Qt::Key_Escape);
    EXPECT_FALSE(controller->findBar()->isVisible());
}

TEST_F(ControllerFixture, TheFullEditorIsGrabbed)
{
    Document document(DocumentLang::JSON,
                      QStringLiteral("{\n  \"name\": \"Ulvo\",\n  \"url\": \"{{env.host}}/a\",\n  "
                                     "\"list\": [1, 2, 3]\n}\n"),
                      StringEncoding::utf8);
    document.flags = {OptionFlag::variable, OptionFlag::wrap, OptionFlag::autoPair};
    controller->load(document);
    // One coloured block satisfies this wait. The second wait lets the remaining requests finish,
    // so that the grab shows the document with its final colours.
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return anyColour(*controller->textView()->document()); }, 20000));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return !controller->editorManager()->highlighter().hasPendingRequests(); }, 20000));
    EXPECT_FALSE(test::grabToScreens(controller.get(), QStringLiteral("managed-editor")).isEmpty());
}

// The toolbar takes a new theme together with the editor below it, whoever hosts the two and
// whatever announced the change.
TEST_F(ControllerFixture, TheToolbarFollowsThemeChangesItself)
{
    // A theme together with the signal that makes it known. Each row uses a different signal, so a
    // toolbar that listened to just one of them would keep the colour of an earlier row.
    struct Change
    {
        const char *theme;
        std::function<void()> announce;
    };
    // The interface and desktop signals name no setting, so on those the toolbar has to read the
    // editor theme from the settings again.
    const std::vector<Change> changes{
        {"Default light theme",
         [] { emit Notifications::shared().globalSettingChanged(globaloptions::kEditorTheme); }},
        {"Ulvo", [] { emit Notifications::shared().interfaceThemeChanged(); }},
        {"Corporate Light", [] { emit DesktopAppearance::shared().changed(); }},
    };
    ManagedEditorToolbar *toolbar = controller->toolbar();
    for (const Change &change : changes) {
        const QString name = QString::fromLatin1(change.theme);
        // The new name must be in the settings before the signal goes out, or the toolbar would
        // pick up the theme of the row before.
        GlobalSettings::shared().options()->setString(name, globaloptions::kEditorTheme);
        change.announce();
        const QColor background = editorTheme(name, false).backgroundColor();
        // An empty stretch between the title and the popups, as the user sees it.
        const QColor shown =
            toolbar->grab().toImage().pixelColor(toolbar->width() / 2, toolbar->height() / 4);
        // QColor::name() gives the red, green and blue parts as text, so a difference in alpha
        // does not count and a failure prints readable colours.
        EXPECT_EQ(shown.name(), background.name()) << change.theme;
        EXPECT_EQ(controller->textView()->palette().color(QPalette::Base).name(), background.name())
            << change.theme << ": the editor below";
        test::grabToScreens(controller.get(), QStringLiteral("managed-editor-theme-") +
                                                  name.toLower().replace(u' ', u'-'));
    }
    // The toolbar tests that follow do not run SetUp, so the theme is put back here for them.
    GlobalSettings::shared().options()->setString(QStringLiteral("Default dark theme"),
                                                  globaloptions::kEditorTheme);
}

// A popup's list opens as a window of its own, outside the toolbar's palette: its items read on
// its background under a theme of either kind, whatever the desktop's appearance.
TEST_F(ControllerFixture, AnOpenPopupListReadsUnderTheTheme)
{
    const QPalette desktopBefore = QApplication::palette();
    const QPalette darkDesktop = test::darkDesktopPalette(desktopBefore);
    // Each theme is paired with a desktop palette, the light theme with a dark one. There the text
    // and background would come from opposite schemes if the list took them from different places.
    const struct
    {
        const char *theme;
        QPalette desktop;
    } rows[] = {{"Default dark theme", desktopBefore}, {"Default light theme", darkDesktop}};
    QComboBox *popup = controller->toolbar()->languageSelector();
    // The loop looks at item 1, or at item 2 when item 1 is the current one, so at least three
    // items are needed.
    ASSERT_GT(popup->count(), 2);
    for (const auto &row : rows) {
        SCOPED_TRACE(row.theme);
        // The list is a window of its own, whose background the desktop's style gives it; its
        // text colour would come down from the toolbar.
        QPalette desktopBackground;
        for (const QPalette::ColorRole role : {QPalette::Window, QPalette::Base})
            desktopBackground.setColor(role, row.desktop.color(role));
        // These palettes go on before the theme is announced. Set afterwards, they would overwrite
        // whatever the toolbar gives the list in answer to the change.
        popup->view()->window()->setPalette(desktopBackground);
        popup->view()->setPalette(desktopBackground);
        GlobalSettings::shared().options()->setString(QString::fromLatin1(row.theme),
                                                      globaloptions::kEditorTheme);
        emit Notifications::shared().globalSettingChanged(globaloptions::kEditorTheme);
        popup->showPopup();
        QAbstractItemView *list = popup->view();
        QTRY_VERIFY(list->isVisible());
        // An item that is not the current one, which is drawn selected.
        const QRect item =
            list->visualRect(popup->model()->index(popup->currentIndex() == 1 ? 2 : 1, 0)) &
            list->viewport()->rect();
        const QImage shown = list->viewport()->grab().toImage();
        // Sampled at the right end of the row, away from where its text begins. The row was
        // clipped to the viewport, so the point lies inside the grabbed image.
        const QColor background = shown.pixelColor(item.right() - 1, item.center().y());
        // The strongest contrast in the row is used because the smoothed edges of letters blend
        // into the background and would pull an average down.
        EXPECT_GT(test::strongestContrast(shown, item, background), 3.0)
            << "items on " << background.name().toStdString();
        test::grabToScreens(list->window(),
                            QStringLiteral("managed-editor-popup-") +
                                QString::fromLatin1(row.theme).toLower().replace(u' ', u'-'));
        // The list is closed before the next row, so that it opens anew under the next theme.
        popup->hidePopup();
    }
    GlobalSettings::shared().options()->setString(QStringLiteral("Default dark theme"),
                                                  globaloptions::kEditorTheme);
}

TEST(ManagedEditorToolbar, ShowsTheControlsItsOptionsName)
{
    ManagedEditorToolbar toolbar{EditorToolbarOptions()};
    toolbar.show();
    EXPECT_EQ(toolbar.findChild<QLabel *>(QStringLiteral("title"))->text(),
              QStringLiteral("EDITOR"));
    EXPECT_TRUE(toolbar.encodingSelector()->isVisible());
    EXPECT_TRUE(toolbar.languageSelector()->isVisible());
    EXPECT_TRUE(toolbar.lineEndingSelector()->isVisible());
    EXPECT_FALSE(toolbar.expandButton()->isVisible());
    EXPECT_TRUE(toolbar.flagButton()->isVisible());
    EXPECT_EQ(toolbar.height(), 40);
    QStringList languages;
    for (int i = 0; i < toolbar.languageSelector()->count(); ++i)
        languages << toolbar.languageSelector()->itemText(i);
    EXPECT_EQ(languages,
              (QStringList{QStringLiteral("Text"), QStringLiteral("JSON"), QStringLiteral("HTML"),
                           QStringLiteral("XML"), QStringLiteral("Markdown")}));
    // findText gives -1 for a missing entry, so anything from 0 up means that the encoding is
    // offered.
    EXPECT_FALSE(toolbar.encodingSelector()->findText(QStringLiteral("utf-8")) < 0);

    QList<DocumentLineEnding> reported;
    QObject::connect(&toolbar, &ManagedEditorToolbar::lineEndingChanged,
                     [&](DocumentLineEnding e) { reported << e; });
    // The popup starts on its header, so three presses go to indexes 1, 2 and 3 and report LF, CR
    // and CRLF. The header counts as index 0, which is why CRLF is expected at 3 below.
    for (int i = 0; i < 3; ++i)
        QTest::keyClick(toolbar.lineEndingSelector(), Qt::Key_Down);
    EXPECT_EQ(reported, (QList<DocumentLineEnding>{DocumentLineEnding::LF, DocumentLineEnding::CR,
                                                   DocumentLineEnding::CRLF}))
        << "the header item is skipped";
    toolbar.select(DocumentLineEnding::CRLF);
    EXPECT_EQ(toolbar.lineEndingSelector()->currentIndex(), 3);
}

TEST(ManagedEditorToolbar, AdditionalLanguagesFollowASeparatorAndReportByTitle)
{
    EditorToolbarOptions options;
    options.languages = {DocumentLang::Text, DocumentLang::Javascript};
    options.allowAdditionalLanguages = true;
    ManagedEditorToolbar toolbar(options);
    QComboBox *popup = toolbar.languageSelector();
    // Two chosen languages, one separator and 22 additional ones. The separator takes index 2, so
    // the additional languages begin at 3.
    EXPECT_EQ(popup->count(), 2 + 1 + 22);
    EXPECT_EQ(popup->itemText(3), QStringLiteral("C"));
    EXPECT_EQ(popup->itemText(popup->count() - 1), QStringLiteral("TypeScript"));
    QList<DocumentLang> reported;
    QObject::connect(&toolbar, &ManagedEditorToolbar::languageChanged,
                     [&](DocumentLang l) { reported << l; });
    QTest::keyClick(popup, Qt::Key_Down);
    int second = -1;
    // Starts past the separator so as to skip the JavaScript entry at index 1 and find the other
    // one.
    for (int i = 3; i < popup->count(); ++i) {
        if (popup->itemText(i) == QStringLiteral("JavaScript"))
            second = i;
    }
    ASSERT_GT(second, 2) << "listed a second time among the additional languages";
    // Moves next to the entry from code and then onto it with a key. Just two reports are expected
    // in all, so a change made from code is not reported while a user's step is.
    popup->setCurrentIndex(second - 1);
    QTest::keyClick(popup, Qt::Key_Down);
    EXPECT_EQ(reported, (QList<DocumentLang>{DocumentLang::Javascript, DocumentLang::Javascript}));

    EditorToolbarOptions one;
    one.languages = {DocumentLang::JSON};
    // With a single language there is nothing to choose, so the popup is disabled.
    EXPECT_FALSE(ManagedEditorToolbar(one).languageSelector()->isEnabled());
}

TEST(ManagedEditorToolbar, ANarrowToolbarShortensItsTitleAndPopupsAndKeepsItsButtons)
{
    EditorToolbarOptions options = EditorToolbarOptions::forLanguage(
        QStringLiteral("EXIT CONDITION"), DocumentLang::Javascript);
    options.options = {EditorToolbarOption::language, EditorToolbarOption::expand};
    options.enabledFlags = {OptionFlag::variable, OptionFlag::wrap};
    QWidget pane;
    // The pane owns both the toolbar and the layout and deletes them with itself, so neither is
    // deleted here.
    auto *toolbar = new ManagedEditorToolbar(options, &pane);
    auto *layout = new QVBoxLayout(&pane);
    // Without margins the toolbar is exactly as wide as the pane, which the width comparison in
    // the loop depends on.
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(toolbar);
    auto *title = toolbar->findChild<QLabel *>(QStringLiteral("title"));
    ASSERT_TRUE(title);
    pane.resize(600, 40);
    pane.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&pane));
    QTRY_COMPARE(title->text(), QStringLiteral("EXIT CONDITION"));
    // The popup's width with room to spare, taken as the measure that the narrow widths must fall
    // below.
    const int roomyPopup = toolbar->languageSelector()->width();

    // A pane narrower than the title and popup together: the pane keeps its width, the title
    // ends in an ellipsis (the whole title is its tool tip), the popup gives up width, and the
    // buttons stay whole inside the toolbar, side by side.
    for (const int width : {290, 200}) {
        SCOPED_TRACE(width);
        pane.resize(width, 40);
        QTRY_COMPARE(toolbar->width(), width);
        QTRY_VERIFY(title->text().endsWith(QChar(0x2026)));
        EXPECT_EQ(title->toolTip(), QStringLiteral("EXIT CONDITION"));
        EXPECT_LT(toolbar->languageSelector()->width(), roomyPopup);
        // An empty QRect has its right edge at -1, so the first widget may start at 0. The loop
        // then goes from left to right, and each widget has to start no further left than the last
        // pixel column of the one before.
        QRect previous;
        for (QWidget *shown : QList<QWidget *>{title, toolbar->languageSelector(),
                                               toolbar->flagButton(), toolbar->expandButton()}) {
            EXPECT_TRUE(toolbar->rect().contains(shown->geometry()))
                << shown->objectName().toStdString();
            EXPECT_GE(shown->geometry().left(), previous.right())
                << shown->objectName().toStdString();
            previous = shown->geometry();
        }
        EXPECT_EQ(toolbar->flagButton()->size(), QSize(20, 20));
        EXPECT_EQ(toolbar->expandButton()->size(), QSize(20, 20));
    }
    EXPECT_FALSE(test::grabToScreens(&pane, QStringLiteral("editor-toolbar-narrow")).isEmpty());
    // The full title must return when there is room again, so it has to be kept apart from the
    // shortened text on the label.
    pane.resize(600, 40);
    QTRY_COMPARE(title->text(), QStringLiteral("EXIT CONDITION"));
}

TEST(ManagedEditorToolbar, TheGearOpensTheFlagsAndReportsTheOneToggled)
{
    ManagedEditorToolbar toolbar{EditorToolbarOptions()};
    toolbar.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&toolbar));
    QList<QPair<QList<OptionFlag>, OptionFlag>> reported;
    QObject::connect(&toolbar, &ManagedEditorToolbar::flagsChanged,
                     [&](const QList<OptionFlag> &flags, OptionFlag changed) {
                         reported.append({flags, changed});
                     });
    // Returns the popover as it stands after the click. The toolbar gives null once it has closed,
    // so a pointer from an earlier opening must not be used again.
    const auto open = [&]() -> QWidget * {
        QTest::mouseClick(toolbar.flagButton(), Qt::LeftButton);
        return toolbar.flagPopover();
    };
    const auto check = [](QWidget *popover, const char *name) {
        return popover->findChild<QCheckBox *>(QLatin1String(name));
    };

    QWidget *popover = open();
    ASSERT_TRUE(popover);
    QTRY_VERIFY(popover->isVisible());
    // Secure is not offered by default; the three others are on.
    EXPECT_TRUE(check(popover, "secureCheck")->isHidden());
    for (const char *name : {"wrapCheck", "variablesCheck", "autoPairCheck"}) {
        EXPECT_TRUE(check(popover, name)->isVisible()) << name;
        EXPECT_TRUE(check(popover, name)->isChecked()) << name;
    }
    EXPECT_EQ(check(popover, "autoPairCheck")->text(), QStringLiteral("Auto pair {[(\""));
    EXPECT_FALSE(test::grabToScreens(popover, QStringLiteral("editor-toolbar-flags")).isEmpty());
    // A second press while it is shown keeps the same popover. (A real click outside the popup
    // closes it first, as any popup does.)
    toolbar.flagButton()->click();
    EXPECT_EQ(toolbar.flagPopover(), popover);

    // The click goes near the top left corner, where the box itself is drawn. The widget's centre
    // can lie beyond its label, where a check box does not react.
    QTest::mouseClick(check(popover, "wrapCheck"), Qt::LeftButton, {}, QPoint(6, 6));
    ASSERT_EQ(reported.size(), 1);
    EXPECT_EQ(reported[0].first, (QList<OptionFlag>{OptionFlag::variable, OptionFlag::autoPair}));
    EXPECT_EQ(reported[0].second, OptionFlag::wrap);
    // Ticking or unticking closes the popover, but not necessarily within the click, so this is
    // polled.
    QTRY_VERIFY(!toolbar.flagPopover());
    EXPECT_EQ(toolbar.toolbarOptions().setFlags, reported[0].first);

    // The next opening starts from the new flags; ticking appends.
    popover = open();
    ASSERT_TRUE(popover);
    EXPECT_FALSE(check(popover, "wrapCheck")->isChecked());
    QTest::mouseClick(check(popover, "wrapCheck"), Qt::LeftButton, {}, QPoint(6, 6));
    ASSERT_EQ(reported.size(), 2);
    // Wrap comes last, although it had been on before: switching a flag off removes it from the
    // list and switching it on adds it at the end.
    EXPECT_EQ(reported[1].first,
              (QList<OptionFlag>{OptionFlag::variable, OptionFlag::autoPair, OptionFlag::wrap}));

    // With no flags to offer, the gear button would open an empty popover and is not shown.
    EditorToolbarOptions none;
    none.enabledFlags = {};
    ManagedEditorToolbar bare(none);
    bare.show();
    EXPECT_FALSE(bare.flagButton()->isVisible());
}

} // namespace
