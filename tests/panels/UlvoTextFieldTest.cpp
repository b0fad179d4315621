/*
 * Drives an option-bound line edit with real mouse and key events and compares three things: what
 * the widget shows, what the holder stores, and which flags are set. Most tests build a
 * FieldBench, which ties a holder, a binder and a shown window together, then act on the field and
 * read the holder back. The flag popover and the field editor come and go while a test runs, so
 * the tests wait for their disappearance or for focus before checking further. The
 * popover-visibility and margin tests need no window and build the field directly.
 */
#include "panels/UlvoTextField.h"
#include "Clicks.h"
#include "editor/EditorTheme.h"
#include "editor/ui/FieldEditorView.h"
#include "editor/ui/OptionCheck.h"
#include "editor/ui/Popover.h"
#include "panels/UIPropertyHelper.h"
#include "panels/UlvoTextFieldPropertyController.h"
#include "records/OptionHolder.h"
#include "tests/support/ScreenGrab.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QSignalSpy>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>
#include <QToolButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace ulvo;
using ulvo::test::grabToScreens;

namespace {

// Every test shares this key, but each bench has its own holder, so no stored value carries over.
// The clipboard is shared by the whole process, which is why tests that check it write a known
// text first.
const QString passwordKey = QStringLiteral("auth.options.password");

struct FieldBench
{
    // Declaration order matters: the binder is built from the holder, so the holder must come
    // first. Destruction runs in reverse, so the window and the field in it go while binder and
    // holder still exist.
    std::shared_ptr<OptionHolder> holder = std::make_shared<OptionHolder>();
    UIPropertyHelper binder{holder};
    QWidget window;
    // Not owned here: adding the field to the window's layout makes it the window's child, and the
    // window deletes it.
    UlvoTextField *field = nullptr;

    explicit FieldBench(const QList<OptionFlag> &flags)
    {
        // Stored before the field is built, so the tests can count on the field starting with this
        // value.
        holder->setString(QStringLiteral("hunter2"), passwordKey);
        field = binder.textField(passwordKey, true, flags, {});
        auto *layout = new QVBoxLayout(&window);
        layout->addWidget(field);
        // Gives Tab somewhere to go; the typing test expects focus to land on a widget other than
        // the field and its editor.
        layout->addWidget(new QLineEdit);
        window.resize(320, 80);
        window.show();
        window.activateWindow();
        // Widgets gain keyboard focus only in an active window, so later focus checks would fail
        // without this wait. A fatal assertion cannot be used in a constructor, hence EXPECT.
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
    }

    // Clicks the gear and returns the controller inside the popover, or null when no popover
    // opened. A fatal assertion cannot be used in a function that returns a value, so callers
    // check the result themselves.
    UlvoTextFieldPropertyController *openPopover()
    {
        QTest::mouseClick(field->flagButton(), Qt::LeftButton);
        EXPECT_NE(field->flagPopover(), nullptr);
        return field->flagPopover()
                   ? field->flagPopover()->findChild<UlvoTextFieldPropertyController *>()
                   : nullptr;
    }
};

} // namespace

TEST(UlvoTextFieldTest, SecureFlagFromThePopoverMasksAndIsStoredWithoutTouchingTheText)
{
    FieldBench bench({OptionFlag::variable});
    QSignalSpy changed(&bench.binder, &UIPropertyHelper::propertyChanged);
    UlvoTextFieldPropertyController *popover = bench.openPopover();
    ASSERT_NE(popover, nullptr);
    EXPECT_FALSE(popover->secureCheck()->isChecked());
    EXPECT_TRUE(popover->variablesCheck()->isChecked());
    grabToScreens(bench.field->flagPopover(), QStringLiteral("panels-field-flags"));

    test::clickCheckBox(popover->secureCheck());
    // The popover closes through the event loop, so its disappearance is awaited. Opening it again
    // before that could find the old one.
    QTRY_VERIFY(bench.field->flagPopover() == nullptr);
    EXPECT_EQ(bench.field->echoMode(), QLineEdit::Password);
    // Secure wins over variable: the field stops treating its text as holding variables, while the
    // variable flag stays stored, as checked below.
    EXPECT_FALSE(bench.field->variablesEnabled());
    EXPECT_TRUE(OptionFlag::has(bench.holder->flags(passwordKey), OptionFlag::secure));
    EXPECT_TRUE(OptionFlag::has(bench.holder->flags(passwordKey), OptionFlag::variable));
    EXPECT_EQ(bench.holder->stringValue(passwordKey), QStringLiteral("hunter2"));
    // One click must report exactly one change, although it alters both the mask and the stored
    // flags.
    EXPECT_EQ(changed.count(), 1);

    // Reopened, the popover shows the new state; switching secure off shows the value at once.
    popover = bench.openPopover();
    EXPECT_TRUE(popover->secureCheck()->isChecked());
    test::clickCheckBox(popover->secureCheck());
    QTRY_VERIFY(bench.field->flagPopover() == nullptr);
    EXPECT_EQ(bench.field->echoMode(), QLineEdit::Normal);
    EXPECT_FALSE(OptionFlag::has(bench.holder->flags(passwordKey), OptionFlag::secure));
}

TEST(UlvoTextFieldTest, VariablesOnASecureFieldIsStoredButStaysMasked)
{
    FieldBench bench({OptionFlag::secure});
    UlvoTextFieldPropertyController *popover = bench.openPopover();
    ASSERT_NE(popover, nullptr);
    test::clickCheckBox(popover->variablesCheck());
    QTRY_VERIFY(bench.field->flagPopover() == nullptr);
    EXPECT_EQ(bench.field->echoMode(), QLineEdit::Password);
    EXPECT_FALSE(bench.field->variablesEnabled());
    // Compares the whole list, so order counts: the newly added flag comes after the one already
    // there.
    EXPECT_EQ(bench.holder->flags(passwordKey),
              (QList<OptionFlag>{OptionFlag::secure, OptionFlag::variable}));
}

TEST(UlvoTextFieldTest, PopoverOffersOnlyTheVisibleFlags)
{
    for (const QList<OptionFlag> &visible :
         {QList<OptionFlag>{OptionFlag::secure}, QList<OptionFlag>{}}) {
        UlvoTextField field(passwordKey, true, UlvoTextFieldAppearance::regular, {}, visible);
        UlvoTextFieldPropertyController controller(&field);
        // The controller is never shown, so isVisible() would be false for both boxes.
        // isVisibleTo() tells whether a box would show along with the controller. The expected
        // value is true for the list with secure and false for the empty one.
        EXPECT_EQ(controller.secureCheck()->isVisibleTo(&controller), !visible.isEmpty());
        EXPECT_FALSE(controller.variablesCheck()->isVisibleTo(&controller));
    }
}

TEST(UlvoTextFieldTest, MarginsKeepRoomForTheGear)
{
    // With the gear, the regular look grows its right margin from 10 to 50 and leaves the left at
    // 10; the table look has no left margin and 30 on the right.
    struct Row
    {
        UlvoTextFieldAppearance appearance;
        bool gear;
        int left;
        int right;
    };
    for (const Row row : {Row{UlvoTextFieldAppearance::regular, true, 10, 50},
                          Row{UlvoTextFieldAppearance::table, true, 0, 30},
                          Row{UlvoTextFieldAppearance::regular, false, 10, 10}}) {
        UlvoTextField field(passwordKey, row.gear, row.appearance, {});
        EXPECT_EQ(field.textMargins().left(), row.left);
        EXPECT_EQ(field.textMargins().right(), row.right);
        EXPECT_GE(field.minimumHeight(), 26);
    }
}

TEST(UlvoTextFieldTest, SecureValueNeverLeavesTheMask)
{
    FieldBench bench({OptionFlag::secure});
    // A marker text: if it is still there at the end, neither the shortcut nor the direct copy()
    // call wrote to the clipboard.
    QApplication::clipboard()->setText(QStringLiteral("before"));
    bench.field->setFocus();
    QTest::keyClick(bench.field, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(bench.field, Qt::Key_C, Qt::ControlModifier);
    bench.field->copy();
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("before"));
    EXPECT_FALSE(bench.field->displayText().contains(QStringLiteral("hunter2")));
    EXPECT_EQ(bench.field->inputMethodQuery(Qt::ImSurroundingText).toString(), QString());
    // Ctrl+A came before, so an ordinary line edit would hand its whole text to the input method
    // here.
    EXPECT_EQ(bench.field->inputMethodQuery(Qt::ImCurrentSelection).toString(), QString());

    QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(bench.field);
    ASSERT_NE(accessible, nullptr);
    EXPECT_FALSE(accessible->text(QAccessible::Value).contains(QStringLiteral("hunter2")));
    // The text interface is optional for an accessible object, so its absence is no failure.
    if (QAccessibleTextInterface *text = accessible->textInterface()) {
        EXPECT_FALSE(text->text(0, text->characterCount()).contains(QStringLiteral("hunter2")));
    }
}

TEST(UlvoTextFieldTest, ShowRevealsASecretOnScreenOnly)
{
    FieldBench bench({OptionFlag::secure});
    // A snapshot of the flags of all keys, compared after revealing to show that the reveal state
    // is not stored.
    const QMap<QString, QList<OptionFlag>> storedFlags = bench.holder->flags();
    QToolButton *reveal = bench.field->revealButton();
    ASSERT_TRUE(reveal->isVisible());
    QTest::mouseClick(reveal, Qt::LeftButton);
    EXPECT_EQ(bench.field->displayText(), QStringLiteral("hunter2"));
    QApplication::clipboard()->setText(QStringLiteral("before"));
    bench.field->setFocus();
    QTest::keyClick(bench.field, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(bench.field, Qt::Key_C, Qt::ControlModifier);
    // Cut would both fill the clipboard and empty the field, so the clipboard and the text are
    // each checked afterwards.
    QTest::keyClick(bench.field, Qt::Key_X, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("before"));
    EXPECT_EQ(bench.field->text(), QStringLiteral("hunter2"));
    EXPECT_EQ(bench.holder->flags(), storedFlags) << "revealing stores nothing";
    // The field still counts as secure while its text is readable; only the display has changed.
    EXPECT_TRUE(bench.field->isSecure());
    QTest::mouseClick(reveal, Qt::LeftButton);
    EXPECT_FALSE(bench.field->displayText().contains(QStringLiteral("hunter2")));

    // A field that is not secure has nothing to reveal.
    FieldBench plain({});
    EXPECT_FALSE(plain.field->revealButton()->isVisible());
}

TEST(UlvoTextFieldTest, VariableTokensAreMarkedWhileNotEditing)
{
    FieldBench bench({OptionFlag::variable});
    bench.field->setText(QStringLiteral("Bearer {{auth.token}} please"));
    bench.field->clearFocus();
    const QImage marked = bench.field->grab().toImage();
    grabToScreens(&bench.window, QStringLiteral("panels-field-variables"));

    // The token's blue background shows only with the variable flag.
    bool blue = false;
    for (int y = 0; y < marked.height() && !blue; ++y)
        for (int x = 0; x < marked.width() && !blue; ++x) {
            const QColor c = marked.pixelColor(x, y);
            // Strong blue with little red: (20, 120, 255) matches, while white (255, 255, 255)
            // fails on red and dark blue (0, 0, 139) fails on blue.
            blue = c.blue() > 200 && c.red() < 80;
        }
    EXPECT_TRUE(blue);
}

namespace {

// Uses the same thresholds as the scan in the test above and stops at the first matching pixel.
bool hasBlue(const QImage &image)
{
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c.blue() > 200 && c.red() < 80)
                return true;
        }
    return false;
}

} // namespace

// A field with variables on is typed in the code editor's field editor: the token is marked as
// it is typed, every edit is stored, Tab leaves for the next field and Shift+Tab comes back.
TEST(UlvoTextFieldTest, VariablesAreMarkedWhileTypingInTheFieldEditor)
{
    FieldBench bench({OptionFlag::variable});
    QSignalSpy finished(bench.field, &QLineEdit::editingFinished);
    // Right of the text, left of the gear: the caret goes to the end.
    QTest::mouseClick(bench.field, Qt::LeftButton, {},
                      QPoint(bench.field->width() - 80, bench.field->height() / 2));
    FieldEditorView *editor = bench.field->fieldEditor();
    ASSERT_NE(editor, nullptr);
    QTRY_VERIFY(editor->hasFocus());
    EXPECT_EQ(editor->text(), QStringLiteral("hunter2"));

    // Typing pairs the braces.
    QTest::keyClicks(editor, QStringLiteral(" {{a.b"));
    EXPECT_EQ(editor->text(), QStringLiteral("hunter2 {{a.b}}"));
    // Moves the caret past the closing braces that were added automatically; otherwise the "!"
    // would land inside the token.
    QTest::keyClick(editor, Qt::Key_End);
    QTest::keyClicks(editor, QStringLiteral("!"));
    EXPECT_EQ(editor->text(), QStringLiteral("hunter2 {{a.b}}!"));
    // The editor still has focus here, so the value is stored on each edit and not just on
    // leaving.
    EXPECT_EQ(bench.holder->stringValue(passwordKey), QStringLiteral("hunter2 {{a.b}}!"));
    const QList<QTextLayout::FormatRange> formats =
        editor->document()->firstBlock().layout()->formats();
    ASSERT_EQ(formats.size(), 1);
    // "hunter2 " takes positions 0 to 7, so the token starts at 8. "{{a.b}}" is 2 + 3 + 2 = 7
    // characters long, which leaves the "!" unmarked.
    EXPECT_EQ(formats[0].start, 8);
    EXPECT_EQ(formats[0].length, 7);
    EXPECT_TRUE(formats[0].format.boolProperty(EditorTheme::MustacheProperty));
    EXPECT_TRUE(hasBlue(bench.window.grab().toImage()));
    grabToScreens(&bench.window, QStringLiteral("panels-field-editing"));

    QTest::keyClick(editor, Qt::Key_Tab);
    QTRY_VERIFY(!bench.field->fieldEditor());
    QWidget *next = QApplication::focusWidget();
    ASSERT_NE(next, nullptr);
    EXPECT_NE(next, bench.field);
    // The editor may be gone by now, so its pointer is only compared, never dereferenced.
    EXPECT_NE(next, editor);
    EXPECT_EQ(finished.count(), 1);
    EXPECT_EQ(bench.field->text(), QStringLiteral("hunter2 {{a.b}}!"));
    // Marked by the field itself once the editor is gone.
    EXPECT_TRUE(hasBlue(bench.field->grab().toImage()));

    QTest::keyClick(next, Qt::Key_Backtab);
    // Coming back creates the editor anew, so it is fetched again, with the null check ahead of
    // the focus check.
    QTRY_VERIFY(bench.field->fieldEditor() && bench.field->fieldEditor()->hasFocus());
    // Entering by keyboard selects the whole text, unlike the click above, which put the caret at
    // the end.
    EXPECT_EQ(bench.field->fieldEditor()->textCursor().selectedText(),
              QStringLiteral("hunter2 {{a.b}}!"));
}

// A key the field editor leaves unused passes the field on its way up to the window (the editor
// is the field's child) and goes no further into the editor: typing goes on where the caret is.
TEST(UlvoTextFieldTest, KeysTheFieldEditorLeavesUnusedDoNotComeBackToIt)
{
    FieldBench bench({OptionFlag::variable});
    QTest::mouseClick(bench.field, Qt::LeftButton, {},
                      QPoint(bench.field->width() - 80, bench.field->height() / 2));
    FieldEditorView *editor = bench.field->fieldEditor();
    ASSERT_NE(editor, nullptr);
    QTRY_VERIFY(editor->hasFocus());
    // Ctrl+End has to follow Ctrl+Home: the "!" typed afterwards is expected behind "hunter2", so
    // the caret must be back at the end.
    for (const QKeyCombination key : {Qt::CTRL | Qt::Key_Home, Qt::CTRL | Qt::Key_End,
                                      QKeyCombination(Qt::Key_Up), QKeyCombination(Qt::Key_Down)})
        QTest::keyClick(editor, key.key(), key.keyboardModifiers());
    QTest::keyClicks(editor, QStringLiteral("!"));
    EXPECT_TRUE(editor->hasFocus());
    EXPECT_EQ(bench.holder->stringValue(passwordKey), QStringLiteral("hunter2!"));
}

// Without variables the field is a plain line edit; turning variables off while editing hands
// the edit back to it.
TEST(UlvoTextFieldTest, PlainFieldsEditAsLineEdits)
{
    FieldBench bench({});
    bench.field->setFocus();
    QTRY_VERIFY(bench.field->hasFocus());
    EXPECT_EQ(bench.field->fieldEditor(), nullptr);

    bench.field->setMustacheEnabled(true);
    // Turning variables on in a focused field opens the editor within the call; only the move of
    // focus is awaited.
    ASSERT_NE(bench.field->fieldEditor(), nullptr);
    QTRY_VERIFY(bench.field->fieldEditor()->hasFocus());
    bench.field->setMustacheEnabled(false);
    EXPECT_EQ(bench.field->fieldEditor(), nullptr);
    QTRY_VERIFY(bench.field->hasFocus());
    QTest::keyClicks(bench.field, QStringLiteral("x"));
    // Checks just the ending, so the test does not depend on whether the handover left text
    // selected. A missing value becomes an empty string and fails.
    EXPECT_TRUE(bench.holder->stringValue(passwordKey).value_or(QString()).endsWith(u'x'));
}
