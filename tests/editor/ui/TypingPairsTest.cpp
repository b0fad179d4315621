// Brackets and quotes typed one key at a time into every kind of editor: a closer the editor put
// in itself is stepped over, never doubled, and what ends up in the editor is what was typed.
#include "editor/ui/AutoHeightEditorView.h"
#include "editor/ui/FieldEditorView.h"
#include "tests/editor/ui/KeyStep.h"

#include <gtest/gtest.h>

#include <QTest>

#include <functional>
#include <ostream>

using namespace ulvo;

namespace {

// Holds a function and not an editor, because the table below is filled before the application
// object exists and no widget can be made then. The caller owns what make() returns.
struct Variant
{
    const char *name;
    std::function<EditorView *()> make;
};

// GoogleTest finds this by argument type and prints the name; otherwise it would dump the bytes of
// the struct.
void PrintTo(const Variant &variant, std::ostream *out)
{
    *out << variant.name;
}

const Variant variants[] = {
    {"CodeEditor", [] { return EditorView::makeCodeEditorView(); }},
    {"PlainEditor", [] { return new EditorView; }},
    {"AutoHeightEditor", [] { return AutoHeightEditorView::makeEditorView(); }},
    {"FieldEditor", [] { return new FieldEditorView; }},
};

// The steps run in order from the end of before, and expected is the whole text afterwards,
// including closers the editor put in.
struct TypingCase
{
    const char *name;
    const char *before; // the caret at its end
    std::vector<KeyStep> steps;
    const char *expected;
};

// The whole typed text comes out as typed.
TypingCase asTyped(const char *name, const char *text)
{
    return {name, "", {typed(text)}, text};
}

// Typing "{{" gives "{{}}" with the caret in the middle, and the typed "}}" then steps over both
// closers. Moving left and right after "{" makes the closer ordinary text, so the next "}" is
// inserted and "{}}" results.
const TypingCase typingCases[] = {
    asTyped("TemplateVariableInAUrl", "{{env.baseUrl}}/echo"),
    asTyped("JsonObject", R"({"a": 1})"),
    asTyped("NestedJson", R"({"a": {"b": [1, "x"]}, "c": []})"),
    asTyped("JsonPathQuery", "$.a[*].b"),
    asTyped("GraphQLQuery", "query Q($id: ID!) { user(id: $id) { name } }"),
    asTyped("CallWithArguments", "f(g(x), [y])"),
    asTyped("EmptyPairs", "{}[]()\"\""),
    {"CloserWithoutOpenerIsInserted", "a", {typed(")]}")}, "a)]}"},
    {"CloserTypedInsideOtherTextIsInserted", "x", {typed("(a"), typed("}")}, "x(a})"},
    {"CloserLeftByTheCaretIsTheUsersOwn",
     "",
     {typed("{"), press(Qt::Key_Left), press(Qt::Key_Right), typed("}")},
     "{}}"},
    {"CloserStaysAutoInsertedAfterEditsInside",
     "",
     {typed("[ab"), press(Qt::Key_Backspace), typed("c]")},
     "[ac]"},
    {"BackspaceAfterAnOpenerRemovesThePair", "f", {typed("("), press(Qt::Key_Backspace)}, "f"},
    {"BackspaceAfterOpeningQuoteRemovesBoth", "", {typed("\""), press(Qt::Key_Backspace)}, ""},
    {"BackspaceAfterInnerOpenerKeepsTheOuterPair",
     "",
     {typed("{{"), press(Qt::Key_Backspace), typed("}")},
     "{}"},
};

class TypingPairs : public testing::TestWithParam<Variant>
{
};

TEST_P(TypingPairs, GiveTheTypedText)
{
    for (const TypingCase &c : typingCases) {
        SCOPED_TRACE(c.name);
        // A fresh editor for each case, so no closer is still remembered as the editor's own from
        // the case before.
        std::unique_ptr<EditorView> view(GetParam().make());
        view->setPlainText(QString::fromUtf8(c.before));
        view->resize(600, 200);
        view->show();
        view->setFocus();
        view->moveCursor(QTextCursor::End);
        for (const KeyStep &step : c.steps) {
            // A step without text stands for a single key such as Backspace or an arrow.
            if (!step.text.isEmpty())
                QTest::keyClicks(view.get(), step.text);
            else
                QTest::keyClick(view.get(), step.key);
        }
        EXPECT_EQ(view->text(), QString::fromUtf8(c.expected));
    }
}

// The variant names become part of the test names, so they may hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Editors, TypingPairs, testing::ValuesIn(variants),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(TypingPairs, AClosingBraceOnItsOwnLineStepsOverThePairsCloser)
{
    std::unique_ptr<EditorView> view(EditorView::makeCodeEditorView());
    view->show();
    view->setFocus();
    QTest::keyClicks(view.get(), QStringLiteral("{"));
    QTest::keyClick(view.get(), Qt::Key_Return);
    QTest::keyClicks(view.get(), QStringLiteral("  \"a\": 1"));
    // Return keeps the indent of two spaces and pushes the closer down with it, giving "\n  }".
    // The typed brace then steps over that closer, so the text does not change.
    QTest::keyClick(view.get(), Qt::Key_Return);
    QTest::keyClicks(view.get(), QStringLiteral("}"));
    EXPECT_EQ(view->text(), QStringLiteral("{\n  \"a\": 1\n  }"));

    // A pair the user moved out of and back into is no longer the editor's.
    view->setPlainText(QString());
    QTest::keyClicks(view.get(), QStringLiteral("(a"));
    // From "(a)" with the caret at 2, End goes to 3 and Left back to 2. The caret is where it was,
    // yet the typed parenthesis is now inserted.
    view->moveCursor(QTextCursor::End);
    view->moveCursor(QTextCursor::Left);
    QTest::keyClicks(view.get(), QStringLiteral(")"));
    EXPECT_EQ(view->text(), QStringLiteral("(a))"));
}

} // namespace
