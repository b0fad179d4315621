/*
 * Drives an editor manager with real views, fonts and the real highlight service, then measures
 * what comes out: colours in the text layouts, line positions, and pixels of grabbed images.
 * Settings and notifications are shared by the whole process, so a test first writes an option and
 * then either announces it or applies it through the manager. Tests that change the theme, the
 * text size or the wrapped-line indent write a fixed value back at their end, because the next
 * test would otherwise start from theirs. Work of the service and of the layout arrives through
 * the event loop and is waited for with a time limit.
 */
#include "editor/ui/EditorManager.h"

#include "editor/HighlightServiceManager.h"
#include "editor/ui/AutoHeightEditorView.h"
#include "editor/ui/EditorDocumentLayout.h"
#include "editor/ui/EditorRuler.h"
#include "editor/ui/EditorView.h"
#include "graph/Notifications.h"
#include "records/GlobalSettings.h"
#include "tests/support/ScreenGrab.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QImage>
#include <QStyleHints>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>

using namespace ulvo;

namespace {

// Looks in the layout's format ranges, where the highlighting is kept, and not in the document's
// own character formats. Where ranges overlap, the last one with a foreground wins; without one
// the colour is invalid, which the tests use as "not coloured yet". The position has to lie inside
// the document. In the sample the 4 of 42 is at 31 and its line starts at 20, so column 11 is
// looked up.
QColor colourAt(const QTextDocument &document, int position)
{
    const QTextBlock block = document.findBlock(position);
    const int column = position - block.position();
    QColor colour;
    for (const QTextLayout::FormatRange &range : block.layout()->formats()) {
        if (range.start <= column && column < range.start + range.length &&
            range.format.hasProperty(QTextFormat::ForegroundBrush))
            colour = range.format.foreground().color();
    }
    return colour;
}

QColor hex(const char *text)
{
    return EditorTheme::colorFromHex(QString::fromLatin1(text));
}

// An editor with its ruler, highlighted by the real service.
struct EditorWithRuler
{
    EditorWithRuler()
    {
        // Nothing announces this write, so it comes before the manager is made.
        GlobalSettings::shared().options()->setString(QStringLiteral("Default dark theme"),
                                                      globaloptions::kEditorTheme);
        view = EditorView::makeCodeEditorView(&window);
        manager = new EditorManager(DocumentLang::JSON, view);
        // The lambda holds its own share of the service manager, so the provider stays usable for
        // as long as the highlighter keeps it.
        manager->highlighter().setServiceProvider(
            [service = service] { return service->service(); });
        ruler = new EditorRuler(view, &window);
        manager->setRuler(ruler);
        auto *layout = new QHBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        layout->addWidget(ruler);
        layout->addWidget(view);
        // A fixed size keeps wrapping and the grabbed pictures independent of the desktop's
        // default.
        window.resize(640, 360);
    }

    // Declared before the window, and so destroyed after it and the widgets inside it. The build
    // has to define the macro as a string literal with the path of the highlighter program.
    std::shared_ptr<HighlightServiceManager> service =
        std::make_shared<HighlightServiceManager>(QStringLiteral(ULVO_HIGHLIGHTER_EXECUTABLE));
    QWidget window;
    EditorView *view = nullptr;
    EditorManager *manager = nullptr;
    EditorRuler *ruler = nullptr;
};

// The tests find their spots by first occurrence: the first 4 is the number's and the first "["
// opens the tags. An edit that puts either character earlier in the text moves the checks to the
// wrong place.
const QString sample = QStringLiteral(R"({
  "name": "Ulvo",
  "count": 42,
  "url": "{{env.host}}/items",
  "tags": ["a", "b"],
  "nested": {"ok": true, "none": null}
}
)");

TEST(EditorManager, TheServiceColoursTheTextAndTheFullEditorIsGrabbed)
{
    EditorWithRuler editor;
    editor.window.show();
    editor.view->setPlainText(sample);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return colourAt(*editor.view->document(), sample.indexOf(u'4')).isValid(); }, 20000));
    // A coloured number shows that one answer has arrived, not that the last has. Waiting for this
    // alone wouldn't do either, as there may be no request yet right after the text is set.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !editor.manager->highlighter().hasPendingRequests(); },
                                20000));
    const QTextDocument &document = *editor.view->document();
    EXPECT_EQ(colourAt(document, sample.indexOf(QStringLiteral("\"name\""))), hex("#f8c555"))
        << "property";
    EXPECT_EQ(colourAt(document, sample.indexOf(u'4')), hex("#f08d49")) << "number";
    EXPECT_EQ(colourAt(document, sample.indexOf(QStringLiteral("\"Ulvo\""))), hex("#7ec699"))
        << "string";
    // The variable lies inside a JSON string, so its white has to win over the string's colour.
    EXPECT_EQ(colourAt(document, sample.indexOf(QStringLiteral("{{env"))), QColor(Qt::white))
        << "the variable's pill text";
    EXPECT_FALSE(colourAt(document, 1).isValid()) << "the line feed after the brace";

    // Puts the caret at the bracket that opens the tags, so that the grabbed picture shows a pair
    // of matching braces.
    editor.view->restoreCursor(sample.indexOf(u'['), true);
    editor.view->highlightMatchingBraces();
    const QString path = test::grabToScreens(&editor.window, QStringLiteral("editor-full-dark"));
    EXPECT_FALSE(path.isEmpty());
}

TEST(EditorManager, ThemeChangesRecolourAndWrappingFollowsTheSwitch)
{
    EditorWithRuler editor;
    editor.window.show();
    editor.view->setPlainText(sample);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return colourAt(*editor.view->document(), sample.indexOf(u'4')).isValid(); }, 20000));

    GlobalSettings::shared().options()->setString(QStringLiteral("Ulvo"),
                                                  globaloptions::kEditorTheme);
    emit Notifications::shared().interfaceThemeChanged();
    // The number already has a valid colour from the old theme, so the wait has to be for the new
    // theme's colour and not just for any.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return colourAt(*editor.view->document(), sample.indexOf(u'4')) == hex("#e2777a"); },
        20000));
    EXPECT_EQ(editor.view->palette().color(QPalette::Base), hex("#282237"));
    test::grabToScreens(&editor.window, QStringLiteral("editor-full-ulvo"));

    editor.manager->setWrapping(false);
    EXPECT_EQ(editor.view->lineWrapMode(), QPlainTextEdit::NoWrap);
    editor.manager->setWrapping(true);
    EXPECT_EQ(editor.view->lineWrapMode(), QPlainTextEdit::WidgetWidth);
    GlobalSettings::shared().options()->setString(QStringLiteral("Default dark theme"),
                                                  globaloptions::kEditorTheme);
}

// Where the second line of the wrapped first line starts, as laid out for display.
qreal continuationX(EditorView *view)
{
    // Wrapping may come only after the event loop has run; -1 means that it did not come within
    // two seconds. The result of blockRect() is dropped on purpose: the call is there to have the
    // view lay the block out before its second line is read.
    const QTextBlock block = view->document()->firstBlock();
    if (!QTest::qWaitFor([&] { return block.layout()->lineCount() > 1; }, 2000))
        return -1;
    (void)view->blockRect(block);
    return block.layout()->lineAt(1).x();
}

// The signal carries only the option's name, so the new value has to be stored before it is sent.
void announceIndentWrappedLines(bool on)
{
    GlobalSettings::shared().options()->setBool(on, globaloptions::kIndentWrappedLines);
    emit Notifications::shared().globalSettingChanged(globaloptions::kIndentWrappedLines);
}

// The first and last rows of `area` in `image` that hold ink, that is a pixel unlike the
// background; -1 for both without ink.
std::pair<int, int> inkRows(const QImage &image, const QRect &area, const QColor &background)
{
    // Adds up the differences of the three channels, so faint smoothing at the edge of a glyph
    // doesn't count. On a background of 40, 40, 40 a pixel of 72, 72, 72 differs by exactly 96 and
    // is not ink; 73, 72, 72 is.
    const auto inked = [&](int y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            if (std::abs(pixel.red() - background.red()) +
                    std::abs(pixel.green() - background.green()) +
                    std::abs(pixel.blue() - background.blue()) >
                96)
                return true;
        }
        return false;
    };
    std::pair<int, int> rows{-1, -1};
    // The first row is set once and the last is overwritten by each later row with ink, so gaps
    // between the two, as inside a glyph, don't matter.
    for (int y = area.top(); y <= area.bottom(); ++y) {
        if (inked(y)) {
            rows.second = y;
            if (rows.first < 0)
                rows.first = y;
        }
    }
    return rows;
}

// Only stores the setting. Editors take it up when applyFontSize() is called or the change is
// announced.
void setFontSize(const char *size)
{
    GlobalSettings::shared().options()->setString(QString::fromLatin1(size),
                                                  globaloptions::kFontSize);
}

// A value of the text size setting and the least line height, in points, that goes with it.
struct LineHeightCase
{
    const char *fontSize;
    qreal minimum;
};

// Lines are at least as tall as the text size setting asks, also in a font a host made smaller
// than the setting's; their text sits at the bottom, the ruler numbers them on that baseline, and
// nothing of it enters the text's undo history.
TEST(EditorManager, LinesKeepTheMinimumHeightOfTheTextSizeWithoutEditingTheText)
{
    EditorWithRuler editor;
    editor.window.show();
    editor.view->setPlainText(QStringLiteral("aaa\nccc\nmmm"));
    editor.view->setFocus();
    QTest::keyClick(editor.view, Qt::Key_End, Qt::ControlModifier);
    QTest::keyClicks(editor.view, QStringLiteral("a"));
    // Counted after real typing, so that there is a history to compare with: setPlainText() leaves
    // none. A line height stored as a block format would add steps to it.
    const int undoSteps = editor.view->document()->availableUndoSteps();
    const QColor background = editor.view->palette().color(QPalette::Base);

    // The heights go down, up and down again, so a line height that could only grow or only shrink
    // would fail.
    for (const LineHeightCase &row : std::initializer_list<LineHeightCase>{
             {"Largest", 24}, {"Small", 18}, {"Large", 22}, {"Medium", 20}}) {
        setFontSize(row.fontSize);
        // The host's font is smaller than any line height of the table.
        editor.manager->applyFontSize(7);
        for (QTextBlock block = editor.view->document()->firstBlock(); block.isValid();
             block = block.next()) {
            // The last block's rectangle also holds the margin of 10 below the text: at Largest it
            // is 34 high, the others 24.
            const QRectF rect = editor.view->blockRect(block);
            const QTextLine line = block.layout()->lineAt(0);
            EXPECT_DOUBLE_EQ(rect.height() - (block.next().isValid() ? 0 : 10), row.minimum)
                << row.fontSize << ", line " << block.blockNumber() + 1
                << " (the last line has the margin below it)";
            // A font of size 7 fills only part of the line, and the spare room has to be above the
            // text.
            EXPECT_NEAR(line.y() + line.height(), row.minimum, 0.5)
                << row.fontSize << ": the text sits at the bottom of its line";
        }

        // The second line's number stands on the second line's baseline.
        const QImage shot = editor.window.grab().toImage();
        const QTextBlock second = editor.view->document()->findBlockByNumber(1);
        // The picture is of the whole window, ruler included, while blockRect() speaks in viewport
        // coordinates. Once shifted, the same band of rows serves for both the text and its
        // number.
        const QRect band = editor.view->blockRect(second).toAlignedRect().translated(
            editor.view->viewport()->mapTo(&editor.window, QPoint(0, 0)));
        // Neither "ccc" nor the digit 2 reaches below the baseline, so the lowest row with ink is
        // the baseline in both strips.
        const int textInk =
            inkRows(shot, QRect(band.left() + 10, band.top(), 40, band.height()), background)
                .second;
        const int numberInk =
            inkRows(shot, QRect(0, band.top(), EditorRuler::rulerWidth, band.height()), background)
                .second;
        // Without ink both values would be -1 and the comparison below would pass.
        ASSERT_GE(textInk, 0);
        EXPECT_NEAR(numberInk, textInk, 1) << row.fontSize;
    }
    test::grabToScreens(&editor.window, QStringLiteral("editor-minimum-line-height"));
    EXPECT_EQ(editor.view->document()->availableUndoSteps(), undoSteps);
    EXPECT_TRUE(editor.view->document()->isModified()) << "only the typing modified it";
    EXPECT_EQ(editor.view->text(), QStringLiteral("aaa\nccc\nmmma"));

    // An announced text size brings the line height with the font.
    setFontSize("Largest");
    emit Notifications::shared().globalSettingChanged(globaloptions::kFontSize);
    const auto *layout =
        qobject_cast<EditorDocumentLayout *>(editor.view->document()->documentLayout());
    ASSERT_TRUE(layout);
    EXPECT_EQ(layout->minimumLineHeight(), 24);
    setFontSize("Medium");
    emit Notifications::shared().globalSettingChanged(globaloptions::kFontSize);
}

// The caret stays on while the editor has the focus, however fast the desktop blinks carets, and
// spans the whole height its line takes but for 3 points above and 2 below.
TEST(EditorManager, TheCaretIsSteadyAndSpansItsLine)
{
    setFontSize("Largest");
    EditorWithRuler editor;
    editor.manager->applyFontSize(7);
    editor.window.show();
    editor.window.activateWindow();
    // A widget has the focus only in an active window, and the caret is drawn only with the focus.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&editor.window));
    editor.view->setPlainText(QStringLiteral("aaa\nccc"));
    editor.view->setFocus();
    QTest::keyClick(editor.view, Qt::Key_End, Qt::ControlModifier);
    ASSERT_TRUE(editor.view->hasFocus());
    const QTextBlock second = editor.view->document()->lastBlock();
    const QRectF line = editor.view->blockRect(second);
    // The x position behind the third and last letter, where Ctrl+End has put the caret. The strip
    // below is just 2 pixels wide, so what it finds is the caret and not the letter.
    const qreal x = line.left() + second.layout()->lineAt(0).cursorToX(3);
    const QRect column(int(x), int(line.top()), 2, 24);
    const QColor background = editor.view->palette().color(QPalette::Base);

    const int flashTime = QGuiApplication::styleHints()->cursorFlashTime();
    // The flash time covers one on and one off phase, so a caret that followed it would be hidden
    // for half of every 20 ms. The hint belongs to the application, hence the old value is put
    // back at the end.
    QGuiApplication::styleHints()->setCursorFlashTime(20);
    QElapsedTimer elapsed;
    elapsed.start();
    int shots = 0;
    // Long enough for several blinks of a blinking caret.
    while (elapsed.elapsed() < 200 || shots < 10) {
        // Gives blink timers their chance to fire between two pictures.
        QCoreApplication::processEvents();
        const QImage shot = editor.view->viewport()->grab().toImage();
        const auto [top, bottom] = inkRows(shot, column, background);
        // With a line at 24 the rows run from 24 to 47 and the caret from 27 to 45. The last row
        // of the line is its top plus 23, and 2 less than that gives the 24 - 3 below.
        ASSERT_EQ(top, int(line.top()) + 3) << "shot " << shots;
        ASSERT_EQ(bottom, int(line.top()) + 24 - 3) << "shot " << shots;
        ++shots;
    }
    QGuiApplication::styleHints()->setCursorFlashTime(flashTime);
    setFontSize("Medium");
}

TEST(EditorManager, AnAutoHeightEditorGrowsWithTheLineHeight)
{
    setFontSize("Largest");
    std::unique_ptr<AutoHeightEditorView> view(AutoHeightEditorView::makeEditorView());
    auto *manager = new EditorManager(DocumentLang::Text, view.get());
    manager->applyFontSize(7);
    // Takes away the lower limit, so the height comes from the text alone.
    view->setMinHeight(0);
    view->resize(300, 100);
    view->show();
    view->setHeightConstraint(true);
    view->setPlainText(QStringLiteral("one\ntwo\nthree"));
    // Three lines, the margin below the last, then the room the view keeps around its text.
    EXPECT_EQ(view->height(), 3 * 24 + 10 + 20);

    // A smaller size shrinks the view without being asked.
    setFontSize("Small");
    // Storing the size isn't enough; applying the font again makes the manager read the new line
    // height. The view then goes from 102 to 84.
    manager->applyFontSize(7);
    EXPECT_EQ(view->height(), 3 * 18 + 10 + 20);
    setFontSize("Medium");
}

TEST(EditorManager, WrappedLinesContinueUnderTheirIndentWhileTheSettingIsOn)
{
    announceIndentWrappedLines(true);
    EditorWithRuler editor;
    // Narrow enough for the line of 80 letters to wrap.
    editor.window.resize(300, 200);
    editor.window.show();
    editor.view->setPlainText(QStringLiteral("    \"long\": \"") + QString(80, u'x') +
                              QStringLiteral("\""));
    const QTextBlock block = editor.view->document()->firstBlock();
    const qreal margin = editor.view->document()->documentMargin();
    ASSERT_TRUE(QTest::qWaitFor([&] { return block.layout()->lineCount() > 1; }, 2000));
    // The line starts with four blanks, so column 4 is its first visible character. Continuation
    // lines are expected one character further right.
    const qreal indentX = block.layout()->lineAt(0).cursorToX(4);
    EXPECT_TRUE(editor.manager->shouldIndent());
    EXPECT_NEAR(continuationX(editor.view), indentX + codeCharacterWidth(), 1.0);
    test::grabToScreens(&editor.window, QStringLiteral("editor-wrapped"));

    // The setting is followed live, in the text already shown.
    announceIndentWrappedLines(false);
    EXPECT_FALSE(editor.manager->shouldIndent());
    EXPECT_NEAR(continuationX(editor.view), margin, 1.0);
    test::grabToScreens(&editor.window, QStringLiteral("editor-wrapped-unindented"));
    announceIndentWrappedLines(true);
    EXPECT_NEAR(continuationX(editor.view), indentX + codeCharacterWidth(), 1.0);

    // A host that chose for its editor keeps its choice.
    editor.manager->setShouldIndent(false);
    // The host's choice moves the lines at once, while the global setting is still on.
    EXPECT_NEAR(continuationX(editor.view), margin, 1.0);
    // Announces the value the setting already has; without the host's choice this would bring the
    // indent back.
    announceIndentWrappedLines(true);
    EXPECT_FALSE(editor.manager->shouldIndent());
    EXPECT_NEAR(continuationX(editor.view), margin, 1.0);

    // A manager made while the setting is off starts without the indent.
    announceIndentWrappedLines(false);
    EditorWithRuler off;
    off.window.resize(300, 200);
    off.window.show();
    off.view->setPlainText(editor.view->text());
    EXPECT_NEAR(continuationX(off.view), margin, 1.0);
    announceIndentWrappedLines(true);
    // No host has chosen for this editor, so it still follows the setting. The setting is left on
    // for the tests that come after.
    EXPECT_NEAR(continuationX(off.view), indentX + codeCharacterWidth(), 1.0);
}

} // namespace
