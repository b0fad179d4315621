// The session console under what a peer or a script may hand it: one huge text, a text of
// nothing but line breaks, and a stream that never ends. Each append is cut to a readable start
// that says how long the text was, and the console as a whole keeps to its bounds.
#include "tests/support/QtTry.h"

#include "nodes/live/ui/BrowserConsoleController.h"
#include "tests/support/QStringPrinter.h"
#include "tests/support/ScreenGrab.h"

#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextDocument>

#include <gtest/gtest.h>

using namespace ulvo;
using namespace ulvo::test;

namespace {

using Console = BrowserConsoleController;

// This is 15728640, the figure spelled out in the expected texts below; a change here means
// changing those literals too. For ASCII text it is the number of characters and of UTF-8 bytes
// alike.
constexpr qsizetype huge = 15 * 1024 * 1024;

QString repeated(const QString &piece, qsizetype times)
{
    return piece.repeated(times);
}

} // namespace

// Runs the cutting rule alone, as a static call without a console widget, over a table of texts on
// both sides of each bound.
TEST(SessionConsoleTest, OneAppendShowsAReadableStartAndTheWholeSize)
{
    const qsizetype limit = Console::maxAppendCharacters;
    const int lines = Console::maxAppendLines;
    struct Case
    {
        const char *name;
        QString text;
        // The full expected result, including the size note when the text is cut.
        QString shown;
    };
    // A text within both bounds comes back as it is; otherwise it stops at whichever bound comes
    // first and the note gives the UTF-8 size of the whole text. So 3000 two-byte "é" count 6000.
    // The emoji takes two UTF-16 units and four bytes: a cut at the limit would split it, so the
    // start ends one unit earlier, and the size is (limit - 1) + 4 + 1 = limit + 4. Line counting
    // allows one break fewer than the line bound, since the last line needs none, and CR LF comes
    // out as a single line feed.
    const QList<Case> cases{
        {"short", QStringLiteral("* Websocket connected"), QStringLiteral("* Websocket connected")},
        {"exactly the bound", repeated(QStringLiteral("x"), limit),
         repeated(QStringLiteral("x"), limit)},
        {"one past the bound", repeated(QStringLiteral("x"), limit + 1),
         repeated(QStringLiteral("x"), limit) + QStringLiteral("… (%1 bytes)").arg(limit + 1)},
        {"15 MiB on one line", repeated(QStringLiteral("x"), huge),
         repeated(QStringLiteral("x"), limit) + QStringLiteral("… (15728640 bytes)")},
        {"sizes count UTF-8 bytes", repeated(QStringLiteral("é"), 3000),
         repeated(QStringLiteral("é"), limit) + QStringLiteral("… (6000 bytes)")},
        {"never half a surrogate pair",
         repeated(QStringLiteral("x"), limit - 1) + QStringLiteral("😀y"),
         repeated(QStringLiteral("x"), limit - 1) + QStringLiteral("… (%1 bytes)").arg(limit + 4)},
        {"as many lines as allowed", repeated(QStringLiteral("a\n"), lines - 1) + "a",
         repeated(QStringLiteral("a\n"), lines - 1) + "a"},
        {"one line too many", repeated(QStringLiteral("a\n"), lines) + "a",
         repeated(QStringLiteral("a\n"), lines - 1) + "a" +
             QStringLiteral("… (%1 bytes)").arg(2 * lines + 1)},
        {"CR LF is one break", repeated(QStringLiteral("a\r\n"), lines) + "a",
         repeated(QStringLiteral("a\r\n"), lines - 1) + "a" +
             QStringLiteral("… (%1 bytes)").arg(3 * lines + 1)},
        {"15 MiB of line breaks", repeated(QStringLiteral("\n"), huge),
         repeated(QStringLiteral("\n"), lines - 1) + QStringLiteral("… (15728640 bytes)")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Console::shownText(c.text), c.shown);
    }
}

// Sends the huge texts through the widget itself, to show that both append and appendError cut
// before the document grows.
TEST(SessionConsoleTest, HugeTextsAddOnlyTheirStartToTheView)
{
    Console console;
    console.resize(700, 400);
    console.show();
    console.append(repeated(QStringLiteral("\n"), huge));
    // The cut text holds maxAppendLines - 1 breaks and therefore fills maxAppendLines blocks; the
    // one extra is the block the view already had.
    EXPECT_EQ(console.consoleView()->document()->blockCount(), 1 + Console::maxAppendLines);
    console.appendError(repeated(QStringLiteral("x"), huge));
    const QTextBlock last = console.consoleView()->document()->lastBlock();
    EXPECT_EQ(last.text(), repeated(QStringLiteral("x"), Console::maxAppendCharacters) +
                               QStringLiteral("… (15728640 bytes)"));
    // The colour is read from the block's first fragment, which tells error text from ordinary
    // text.
    EXPECT_EQ(last.begin().fragment().charFormat().foreground().color(), QColor(0xff, 0x3b, 0x30));
    grabToScreens(&console, QStringLiteral("session-console-huge-texts"));
}

TEST(SessionConsoleTest, TheOldestTextGoesOnceTheConsoleIsFull)
{
    Console console;
    console.resize(700, 400);
    console.show();
    // Long lines reach the character bound long before the line bound.
    const QString line = repeated(QStringLiteral("y"), Console::maxAppendCharacters - 10);
    // The lines add up to roughly twice what the console may hold, so the oldest must go. Each
    // line was made ten characters short of the append bound to leave room for its number and a
    // space.
    const qsizetype count = 2 * Console::maxCharacters / line.size();
    for (qsizetype i = 0; i < count; ++i) {
        // The error goes in second to last, so it survives the trimming and can be found just
        // before the last block.
        if (i == count - 2)
            console.appendError(QStringLiteral("* Error: %1 ").arg(i) + line);
        else
            console.append(QStringLiteral("%1 ").arg(i) + line);
    }
    QTextDocument *document = console.consoleView()->document();
    EXPECT_LE(document->characterCount(), Console::maxCharacters);
    // The lower bound guards against trimming far too much: at most about two lines' worth of room
    // may be left free.
    EXPECT_GT(document->characterCount(), Console::maxCharacters - 2 * line.size());
    EXPECT_FALSE(console.text().startsWith(QStringLiteral("Waiting for exit condition")));
    // The oldest line left still ends in its full text. Its number isn't checked, as it depends on
    // how many lines fit.
    EXPECT_TRUE(document->firstBlock().text().endsWith(line));
    EXPECT_TRUE(document->lastBlock().text().startsWith(QStringLiteral("%1 ").arg(count - 1)));
    // Earlier lines keep their colours when the oldest go.
    const QTextBlock error = document->lastBlock().previous();
    // Only the start is compared, because "* Error: ", the number and a space take at least eleven
    // characters, which pushes this line past the append bound.
    EXPECT_TRUE(error.text().startsWith(QStringLiteral("* Error: %1 ").arg(count - 2)));
    EXPECT_EQ(error.begin().fragment().charFormat().foreground().color(), QColor(0xff, 0x3b, 0x30));
}
