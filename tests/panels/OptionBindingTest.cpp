/*
 * Controls are bound to one key of an OptionHolder through a UIPropertyHelper, and the tests check
 * both directions: what a control shows for a stored value, and what the holder keeps after
 * typing, toggling or leaving a field. Most tests build a Bench, which ties holder, binder and
 * window together, put any starting value in the holder before the control is made, then send real
 * key or mouse events and read the holder again. The window has to be shown and active before
 * those events, as focus and the end of editing depend on it. Where a test loops over rows, a new
 * Bench for each keeps stored values from leaking between them.
 */
#include "Clicks.h"
#include "panels/NumberFormatters.h"
#include "panels/OptionGrid.h"
#include "panels/OptionHolderButton.h"
#include "panels/OptionTextField.h"
#include "panels/UIPropertyHelper.h"
#include "panels/UlvoTextField.h"
#include "records/OptionHolder.h"

#include <QApplication>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <functional>
#include <optional>

using namespace ulvo;

namespace {

const QString key = QStringLiteral("node.options.k");

// A window holding bound controls, active so that focus and the end of editing work.
struct Bench
{
    // The order of these members matters: the binder is built from the holder, and the layout from
    // the window. Destruction runs the other way, so the window and the controls it owns go while
    // the binder and the holder still exist.
    std::shared_ptr<OptionHolder> holder = std::make_shared<OptionHolder>();
    UIPropertyHelper binder{holder};
    QWidget window;
    QVBoxLayout *layout = new QVBoxLayout(&window);

    // Adding the widget to the window's layout makes it a child of the window, which then deletes
    // it. The pointer comes back with its own type so that a control can be made, added and kept
    // in one expression.
    template <typename W> W *add(W *widget)
    {
        layout->addWidget(widget);
        return widget;
    }
    void show()
    {
        window.show();
        window.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
    }
    // The marker keeps a key with no value apart from one that holds an empty string, so a test
    // expecting an empty string also proves that something was stored.
    QString stored() const { return holder->stringValue(key).value_or(QStringLiteral("<none>")); }
};

} // namespace

TEST(OptionBindingTest, EveryKeystrokeAndTheEndOfEditingAreStored)
{
    Bench bench;
    UlvoTextField *field = bench.add(bench.binder.textField(key, true, {}, QStringLiteral("p")));
    bench.add(new QLineEdit);
    bench.show();
    QStringList seen;
    // The holder is read inside the handler, which shows that the new value is already stored when
    // the signal goes out.
    QObject::connect(&bench.binder, &UIPropertyHelper::propertyChanged, [&](const QString &k) {
        EXPECT_EQ(k, key);
        seen.append(bench.stored());
    });
    field->setFocus();
    QTest::keyClicks(field, QStringLiteral("abc"));
    QTest::keyClick(field, Qt::Key_Return);
    // Three keys give the first three entries. Return gives the fourth, so the end of editing
    // stores and signals again even though the text is the same.
    EXPECT_EQ(seen, (QStringList{"a", "ab", "abc", "abc"}));
    EXPECT_EQ(field->placeholderText(), QStringLiteral("p"));
}

TEST(OptionBindingTest, FieldsShowStoredTextAndFlags)
{
    Bench bench;
    // Text and flags go into the holder before the fields are made, because the test is about what
    // a field takes over when it is created.
    bench.holder->setString(QStringLiteral("{{env.host}}/x"), key);
    bench.holder->setFlags({OptionFlag::variable}, key);
    bench.holder->setValue(QByteArray("\xff\xfe"), QStringLiteral("node.options.bad"));

    // The flags passed here serve as a default. This key already has stored flags, so the field
    // gets `variable` alone and `secure` is not added to it.
    UlvoTextField *stored = bench.binder.textField(key, true, {OptionFlag::secure}, {});
    EXPECT_EQ(stored->text(), QStringLiteral("{{env.host}}/x"));
    EXPECT_EQ(stored->flags(), QList<OptionFlag>{OptionFlag::variable});
    EXPECT_TRUE(stored->variablesEnabled());

    // Nothing is stored under this key, so the flags passed in apply and `secure` makes the field
    // mask its text.
    UlvoTextField *fresh =
        bench.binder.textField(QStringLiteral("node.options.new"), false, {OptionFlag::secure}, {});
    EXPECT_EQ(fresh->flags(), QList<OptionFlag>{OptionFlag::secure});
    EXPECT_EQ(fresh->echoMode(), QLineEdit::Password);
    EXPECT_FALSE(fresh->flagButton()->isVisibleTo(fresh));

    // Bytes that are not UTF-8 show as an empty field.
    std::unique_ptr<UlvoTextField> bad(
        bench.binder.textField(QStringLiteral("node.options.bad"), true, {}, {}));
    EXPECT_EQ(bad->text(), QString());
    // These two fields were not added to the bench window, so the test deletes them itself.
    delete stored;
    delete fresh;
}

TEST(OptionBindingTest, BlankOptionTextFieldStoresItsDefault)
{
    struct Row
    {
        const char *name;
        // No default means that a cleared field stores the empty string; with a default of `30`,
        // blank text is stored as `30`.
        std::optional<QString> defaultValue;
        QString typed;
        QString expected;
    };
    const Row rows[] = {
        {"blank with default", QStringLiteral("30"), QStringLiteral(" "), QStringLiteral("30")},
        {"spaces with default", QStringLiteral("30"), QStringLiteral("   "), QStringLiteral("30")},
        {"cleared without default", std::nullopt, QString(), QString()},
        {"typed value", QStringLiteral("30"), QStringLiteral("12"), QStringLiteral("12")},
    };
    for (const Row &row : rows) {
        Bench bench;
        auto *field = bench.add(new OptionTextField(key, &bench.binder, {}, row.defaultValue));
        // The field starts with one character, so a single Backspace empties it. For the last row
        // the text goes from `9` to empty, then `1`, then `12`.
        field->setText(QStringLiteral("9"));
        bench.show();
        field->setFocus();
        QTest::keyClick(field, Qt::Key_Backspace);
        QTest::keyClicks(field, row.typed);
        QTest::keyClick(field, Qt::Key_Return);
        EXPECT_EQ(bench.stored(), row.expected) << row.name;
        // The default goes to the holder and not into the field: after a typed space the holder
        // has `30` while the field still shows the space.
        EXPECT_EQ(field->text(), row.typed) << row.name;
    }
}

TEST(OptionBindingTest, CheckBoxesReadOnlyTheIntegerOneAsOn)
{
    struct Row
    {
        std::optional<QByteArray> value;
        bool on;
    };
    // The value is read as a whole integer and compared with one: `01` is on, while `1 ` with its
    // trailing space and the word `true` are off. A missing value is off too.
    for (const Row &row : {Row{std::nullopt, false}, Row{"1", true}, Row{"01", true},
                           Row{"1 ", false}, Row{"true", false}, Row{"0", false}}) {
        Bench bench;
        // The row without a value leaves the key out of the holder altogether, which differs from
        // storing an empty value.
        if (row.value)
            bench.holder->setValue(*row.value, key);
        std::unique_ptr<OptionHolderButton> box(bench.binder.checkbox(key, QStringLiteral("On")));
        EXPECT_EQ(box->isChecked(), row.on) << row.value.value_or("<missing>").constData();
        EXPECT_EQ(box->optionKey, key);
    }
}

TEST(OptionBindingTest, ToggleStoresOneOrZeroHidesRowsAndRunsTheHandler)
{
    Bench bench;
    OptionGrid *grid = bench.add(new OptionGrid);
    OptionHolderButton *box = bench.binder.checkbox(key, QStringLiteral("Follow"));
    grid->addRow(QString(), box);
    // With this action the rows in the box's list are visible while the box is on and hidden,
    // titles included, while it is off.
    box->optionAction = OptionAction::disable;
    // The box's own row is in the grid but not in this list, so it stays visible and can be
    // clicked a second time.
    for (int i = 0; i < 3; ++i)
        box->rows.append(grid->addRow(QStringLiteral("Row"), new QLineEdit));
    int handled = 0;
    box->toggleHandler = [&](OptionHolderButton *button) {
        EXPECT_EQ(button, box);
        ++handled;
    };
    QSignalSpy changed(&bench.binder, &UIPropertyHelper::propertyChanged);
    bench.show();

    // Nothing is stored at first, so the box starts off: the first click stores `1` and the second
    // `0`.
    test::clickCheckBox(box);
    EXPECT_EQ(bench.stored(), QStringLiteral("1"));
    for (const GridRow &row : box->rows)
        EXPECT_TRUE(row.control->isVisible());
    test::clickCheckBox(box);
    EXPECT_EQ(bench.stored(), QStringLiteral("0"));
    for (const GridRow &row : box->rows) {
        EXPECT_FALSE(row.control->isVisible());
        EXPECT_FALSE(row.title->isVisible());
    }
    // The handler and the signal each ran once per click, so one toggle is not reported twice.
    EXPECT_EQ(handled, 2);
    EXPECT_EQ(changed.count(), 2);
}

// Focus passing through a field, a plain one or one typed in the code editor's field editor
// (variables on, where text has LF breaks), is no edit whatever line breaks the stored text has;
// what is typed afterwards is stored.
TEST(OptionBindingTest, ShowingAndLeavingAFieldWritesNothing)
{
    struct Stored
    {
        const char *name;
        // No text means the key stays absent, and it must still be absent after the field has been
        // left.
        std::optional<QString> text;
    };
    const Stored storedTexts[] = {
        {"nothing", std::nullopt},
        {"CR LF", QStringLiteral("line one\r\nline two")},
        {"lone CR", QStringLiteral("line one\rline two")},
        {"mixed", QStringLiteral("one\r\ntwo\rthree\n")},
    };
    for (const bool variables : {false, true}) {
        for (const Stored &stored : storedTexts) {
            SCOPED_TRACE(testing::Message()
                         << (variables ? "variables, " : "plain, ") << stored.name);
            Bench bench;
            if (stored.text)
                bench.holder->setString(*stored.text, key);
            const QList<OptionFlag> flags =
                variables ? QList<OptionFlag>{OptionFlag::variable} : QList<OptionFlag>{};
            UlvoTextField *field = bench.add(bench.binder.textField(key, true, flags, {}));
            // A second field gives Tab somewhere to move the focus, which is what ends the editing
            // of the first.
            bench.add(new QLineEdit);
            bench.show();
            QSignalSpy changed(&bench.binder, &UIPropertyHelper::propertyChanged);
            // A plain field takes the focus itself, while one with variables is edited in a
            // separate field editor, so either sign counts as editing.
            const auto editing = [field] { return field->hasFocus() || field->fieldEditor(); };
            QTest::mouseClick(field, Qt::LeftButton);
            QTRY_VERIFY(editing());
            // The key goes to whichever widget has the focus, as that may be the field editor
            // instead of the field.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QTRY_VERIFY(!editing());
            EXPECT_EQ(changed.count(), 0);
            // Both sides are optional, so a missing value must stay missing and not become an
            // empty string. For the others the line breaks must match exactly: a CR LF rewritten
            // as LF would fail here.
            EXPECT_EQ(bench.holder->stringValue(key), stored.text);

            // The second visit shows that the silence above came from the text being unchanged and
            // not from a binding that had stopped working.
            QTest::mouseClick(field, Qt::LeftButton);
            QTRY_VERIFY(editing());
            QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("x"));
            EXPECT_GT(changed.count(), 0);
            // The click decides where the cursor lands, so the test asks for the letter somewhere
            // in the text and not at a fixed place.
            EXPECT_TRUE(bench.stored().contains(QLatin1Char('x'))) << bench.stored().toStdString();
        }
    }
}

// Typed text, what the field shows while typing, what it shows and stores once editing ends.
TEST(OptionBindingTest, FormattersLimitWhatIsTyped)
{
    struct Row
    {
        const char *name;
        // A function and not a validator, because each row needs a new one that its own field can
        // own.
        std::function<QValidator *()> formatter;
        QString typed;
        QString whileTyping;
        QString stored;
    };
    const auto decimal = [] { return new DecimalFormatter; };
    const auto points = [] { return new DecimalTextFieldFormatter; };
    const auto zeroToTen = [] { return new MinMaxIntegerFormatter(0, 10); };
    // A minimum above zero makes a valid number start out invalid: `12` passes through `1`, which
    // is below 5. The key must therefore be let through, and the limit applied at the end of
    // editing, where a lone `1` becomes `5`.
    const auto fiveToTwenty = [] { return new MinMaxIntegerFormatter(5, 20); };
    // Two rules meet in these rows. Characters that can't belong are refused as they are typed, so
    // `123456` stays at `12345` and `1,5` becomes `15`. Range limits wait for Return, so `11` is
    // shown in full and then turns into `10`. The last row uses the smallest 64-bit integer, which
    // has no positive counterpart in that type.
    const Row rows[] = {
        {"five digits", decimal, "12345", "12345", "12345"},
        {"no sixth digit", decimal, "123456", "12345", "12345"},
        {"no sign or point", decimal, "1-2.3", "123", "123"},
        {"points anywhere", points, "1..2", "1..2", "1..2"},
        {"decimal", points, "1.5", "1.5", "1.5"},
        {"no comma", points, "1,5", "15", "15"},
        {"in range", zeroToTen, "7", "7", "7"},
        {"above max clamps at the end", zeroToTen, "11", "11", "10"},
        {"below min clamps at the end", zeroToTen, "-1", "-1", "0"},
        {"sign alone is cleared", zeroToTen, "-", "-", ""},
        {"no letters", zeroToTen, "1a", "1", "1"},
        {"on the way past the minimum", fiveToTwenty, "12", "12", "12"},
        {"stopped below the minimum", fiveToTwenty, "1", "1", "5"},
        {"full range", [] { return new MinMaxIntegerFormatter(LLONG_MIN, LLONG_MAX); },
         "-9223372036854775808", "-9223372036854775808", "-9223372036854775808"},
    };
    for (const Row &row : rows) {
        Bench bench;
        auto *field = bench.add(new OptionTextField(key, &bench.binder));
        QValidator *formatter = row.formatter();
        // A field does not take ownership of its validator, so the field is made its parent and
        // deletes it.
        formatter->setParent(field);
        field->setValidator(formatter);
        bench.show();
        field->setFocus();
        QTest::keyClicks(field, row.typed);
        // The text is compared before Return as well, since afterwards a refused key and a clamped
        // value could no longer be told apart.
        EXPECT_EQ(field->text(), row.whileTyping) << row.name;
        QTest::keyClick(field, Qt::Key_Return);
        EXPECT_EQ(field->text(), row.stored) << row.name;
        EXPECT_EQ(bench.stored(), row.stored) << row.name;
    }
}

TEST(OptionBindingTest, SecretsAreSealedWhileTheirKeyHoldsNoValue)
{
    struct Row
    {
        const char *name;
        std::optional<QString> stored;
        QList<OptionFlag> storedFlags;
        QList<OptionFlag> expected;
    };
    // An empty string counts as no value: `secure` is then added in front of the flags already
    // there. Once the key holds real text, as with `old`, its flags stay as they are and the
    // secret is not marked.
    const Row rows[] = {
        {"fresh key", std::nullopt, {}, {OptionFlag::secure}},
        {"empty value, flags kept",
         QString(),
         {OptionFlag::variable},
         {OptionFlag::secure, OptionFlag::variable}},
        {"stored value keeps its flags",
         QStringLiteral("old"),
         {OptionFlag::variable},
         {OptionFlag::variable}},
    };
    for (const Row &row : rows) {
        // The same rules are checked for both ways of binding a secret: the ready-made field, and
        // a plain editor connected by its signal.
        for (const bool lineField : {true, false}) {
            Bench bench;
            if (row.stored)
                bench.holder->setString(*row.stored, key);
            if (!row.storedFlags.isEmpty())
                bench.holder->setFlags(row.storedFlags, key);
            if (lineField) {
                UlvoTextField *field = bench.add(bench.binder.secretField(key, true, {}, {}));
                bench.show();
                field->setFocus();
                QTest::keyClicks(field, QStringLiteral("pw"));
            } else {
                // The plain editor is filled by hand with the stored text, so that typing extends
                // it as it does in the field.
                auto *editor = bench.add(new QLineEdit(row.stored.value_or(QString())));
                bench.binder.bindSecret(key, editor, &QLineEdit::textEdited);
                bench.show();
                editor->setFocus();
                QTest::keyClicks(editor, QStringLiteral("pw"));
            }
            const std::string where = std::string(row.name) + (lineField ? " field" : " editor");
            // Typing adds to the end of what was there, so `old` becomes `oldpw` and an empty or
            // missing value becomes `pw`.
            EXPECT_EQ(bench.stored(), row.stored.value_or(QString()) + QStringLiteral("pw"))
                << where;
            // Two keys are typed on purpose: at the second the key already holds `p` and is no
            // longer empty, yet the flag must still be there.
            EXPECT_EQ(bench.holder->flags(key), row.expected) << where;
        }
    }
}
