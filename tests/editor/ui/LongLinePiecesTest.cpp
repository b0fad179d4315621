/*
 * Tests an editor that stores a very long line as several document blocks, joined by soft breaks
 * that its text does not show. Two coordinate systems meet here: document positions count the soft
 * breaks, text offsets do not, and textOffset and documentPosition convert between them. Most
 * tests find a soft break, place the caret or a selection around it in document positions, perform
 * an edit, and compare view->text() with a string built from the original line. Undo must then
 * bring back the earlier text.
 */
#include "editor/LongLinePieces.h"
#include "editor/ui/EditorView.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QTest>
#include <QTextBlock>

using namespace ulvo;

namespace {

// One minified line of about `length` units: "[{"id":0},{"id":1},…]".
QString longLine(int length)
{
    // The result is at least `length` units long, since the last object is finished even when it
    // runs over. The final comma is then swapped for the closing bracket: a length of 12 gives
    // [{"id":0},{"id":1}], which is 19 units.
    QString line = QStringLiteral("[");
    for (int i = 0; line.size() < length; ++i)
        line += QStringLiteral("{\"id\":%1},").arg(i);
    line.chop(1);
    return line + u']';
}

// A shown and focused editor holding the given text, with helpers that work in document positions.
struct LongLineEditor
{
    explicit LongLineEditor(const QString &text) : view(EditorView::makeCodeEditorView())
    {
        view->resize(600, 400);
        view->setPlainText(text);
        view->show();
        view->setFocus();
    }
    QTextDocument &document() const { return *view->document(); }
    // The document position of the soft break before the `n`th piece (from 1).
    int breakBefore(int n) const { return document().findBlockByNumber(n).position() - 1; }
    // Both arguments are document positions, so a caller holding a text offset must convert it
    // first. A negative anchor means a caret without a selection.
    void placeCaret(int position, int anchor = -1)
    {
        QTextCursor cursor = view->textCursor();
        cursor.setPosition(anchor < 0 ? position : anchor);
        cursor.setPosition(position, QTextCursor::KeepAnchor);
        view->setTextCursor(cursor);
    }

    std::unique_ptr<EditorView> view;
};

TEST(LongLinePieces, HoldsALongLineInPiecesThatTheTextAndOffsetsNeverSee)
{
    const QString line = longLine(60000);
    const QString text = QStringLiteral("first\n") + line + QStringLiteral("\nlast");
    LongLineEditor editor(text);
    QTextDocument &document = editor.document();

    EXPECT_EQ(editor.view->text(), text);
    ASSERT_GT(document.blockCount(), 10);
    for (QTextBlock block = document.firstBlock().next(); block != document.lastBlock();
         block = block.next()) {
        // QTextBlock::length() counts the block separator, which is not part of the piece.
        EXPECT_LE(block.length() - 1, LongLinePieces::pieceLength);
        EXPECT_EQ(LongLinePieces::lineNumber(block), 2);
        // The final piece is left out because it ends with the closing bracket rather than a
        // comma.
        if (block.next() != document.lastBlock()) {
            EXPECT_TRUE(block.text().endsWith(u',')) << "cut between two tokens";
        }
    }
    // A real break precedes "last", so it starts a line of its own and is number 3, however many
    // blocks come before it.
    EXPECT_FALSE(LongLinePieces::continuesLine(document.lastBlock()));
    EXPECT_EQ(LongLinePieces::lineNumber(document.lastBlock()), 3);

    // Offsets on either side of a soft break name the same character of the text.
    const int softBreak = editor.breakBefore(2);
    // Block 1 is the first piece, so this is the first soft break. Were that piece 100 units long,
    // the break would be at 106, after the 6 units of "first\n". Positions 106 and 107 would both
    // give offset 106, which maps back to 106, the side before the break, while offset 107 maps to
    // 108.
    const int offset = editor.view->textOffset(softBreak);
    EXPECT_EQ(editor.view->textOffset(softBreak + 1), offset);
    EXPECT_EQ(editor.view->documentPosition(offset), softBreak);
    EXPECT_EQ(editor.view->documentPosition(offset + 1), softBreak + 2);
    EXPECT_EQ(text.mid(offset, 1), QString(document.characterAt(softBreak + 1)));
    // characterCount() includes the final separator, so one less is the last caret position, and
    // it must map to the end of the text.
    EXPECT_EQ(editor.view->textOffset(document.characterCount() - 1), text.size());

    // restoreCursor takes a text offset. Two units before the end is the "s" of "last", which
    // would be missed if the offset were used as a document position, because of the soft breaks
    // before it.
    editor.view->restoreCursor(int(text.size()) - 2, false);
    EXPECT_EQ(document.characterAt(editor.view->textCursor().position()), u's');
}

struct BreakKeyCase
{
    const char *name;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    int caretFromBreak; // 0: before the soft break, 1: after it
    int textChange;     // units of text removed (-1) or added (+1)
    int caretMove;      // text offsets the caret moved by
};

class BreakKeys : public testing::TestWithParam<BreakKeyCase>
{
};

TEST_P(BreakKeys, ActOnTheCharactersAroundTheBreak)
{
    const BreakKeyCase &c = GetParam();
    const QString line = longLine(30000);
    LongLineEditor editor(line);
    // The text is a single line, so block 1 is already its second piece.
    const int softBreak = editor.breakBefore(1);
    const int offset = editor.view->textOffset(softBreak);
    editor.placeCaret(softBreak + c.caretFromBreak);

    QTest::keyClick(editor.view.get(), c.key, c.modifiers);

    const QString after = editor.view->text();
    EXPECT_EQ(after.size(), line.size() + c.textChange);
    // Backspace must remove the last unit of the piece before the break, and Delete the first unit
    // of the piece after it. Removing just the soft break would leave the text unchanged.
    if (c.key == Qt::Key_Backspace) {
        EXPECT_EQ(after, line.left(offset - 1) + line.mid(offset));
    } else if (c.key == Qt::Key_Delete) {
        EXPECT_EQ(after, line.left(offset) + line.mid(offset + 1));
    }
    // Comparing offsets shows whether the key got past the break. Right pressed before it must end
    // at offset + 1, which is two document positions further on, not merely on the other side of
    // the break.
    EXPECT_EQ(editor.view->textOffset(editor.view->textCursor().position()), offset + c.caretMove);
}

INSTANTIATE_TEST_SUITE_P(
    LongLinePieces, BreakKeys,
    testing::Values(
        BreakKeyCase{"BackspaceAfterTheBreak", Qt::Key_Backspace, Qt::NoModifier, 1, -1, -1},
        BreakKeyCase{"DeleteBeforeTheBreak", Qt::Key_Delete, Qt::NoModifier, 0, -1, 0},
        BreakKeyCase{"RightCrossesInOnePress", Qt::Key_Right, Qt::NoModifier, 0, 0, 1},
        BreakKeyCase{"LeftCrossesInOnePress", Qt::Key_Left, Qt::NoModifier, 1, 0, -1},
        BreakKeyCase{"ShiftRightSelectsOneCharacter", Qt::Key_Right, Qt::ShiftModifier, 0, 0, 1}),
    [](const testing::TestParamInfo<BreakKeyCase> &info) { return info.param.name; });

TEST(LongLinePieces, ReturnInAPieceBreaksTheLineForRealAndUndoRestoresIt)
{
    const QString line = longLine(30000);
    LongLineEditor editor(line);
    // The piece starts one position after the break, so 11 further on means ten units into the
    // second piece.
    const int inSecondPiece = editor.breakBefore(1) + 11;
    const int offset = editor.view->textOffset(inSecondPiece);
    editor.placeCaret(inSecondPiece);

    QTest::keyClick(editor.view.get(), Qt::Key_Return);

    EXPECT_EQ(editor.view->text(), line.left(offset) + u'\n' + line.mid(offset));
    const QTextBlock lineTwo = editor.view->textCursor().block();
    EXPECT_FALSE(LongLinePieces::continuesLine(lineTwo));
    EXPECT_EQ(LongLinePieces::lineNumber(lineTwo), 2);
    EXPECT_TRUE(LongLinePieces::continuesLine(lineTwo.next())) << "the rest stays in pieces";

    editor.view->undo();
    EXPECT_EQ(editor.view->text(), line);
}

TEST(LongLinePieces, CopyPasteAndTabSeeWholeLines)
{
    const QString line = longLine(30000);
    LongLineEditor editor(QStringLiteral("a\n") + line);
    // Block 0 holds "a" and block 1 the first piece, so the first soft break comes before block 2.
    const int softBreak = editor.breakBefore(2);
    const int offset = editor.view->textOffset(softBreak);

    // The selection covers seven document positions, one of which is the soft break, so six units
    // must reach the clipboard: three from each side.
    editor.placeCaret(softBreak + 4, softBreak - 3);
    editor.view->copy();
    EXPECT_EQ(QApplication::clipboard()->text(), editor.view->text().mid(offset - 3, 6));

    // A pasted long line arrives in pieces, and leaves in one undo step.
    QApplication::clipboard()->setText(line + QStringLiteral("\r\nb"));
    editor.placeCaret(1);
    editor.view->paste();
    // The pasted "\r\n" counts as a single "\n". The paste goes in after "a", so the original
    // break and long line follow the pasted "b".
    const QString pasted = QStringLiteral("a") + line + QStringLiteral("\nb\n") + line;
    EXPECT_EQ(editor.view->text(), pasted);
    EXPECT_GT(editor.document().blockCount(), 12);
    editor.view->undo();
    EXPECT_EQ(editor.view->text(), QStringLiteral("a\n") + line);

    // Tab over a selection inside a long line indents the line once, at its start.
    editor.placeCaret(softBreak + 20, softBreak - 20);
    QTest::keyClick(editor.view.get(), Qt::Key_Tab);
    EXPECT_TRUE(editor.view->text().startsWith(QStringLiteral("a\n")));
    // The generated line has no blanks or tabs, so whatever is counted comes from the indent. Both
    // forms are accepted because this test does not set the indentation options, and a sum of 1
    // rules out an indent for each selected piece.
    EXPECT_EQ(editor.view->text().count(u'\t') + editor.view->text().count(QStringLiteral("    ")),
              1);
    EXPECT_EQ(editor.view->text().mid(2).trimmed(), line);
}

TEST(LongLinePieces, DeletingFromALineStartIntoAPieceKeepsTheLineBreak)
{
    const QString line = longLine(30000);
    LongLineEditor editor(QStringLiteral("a\n") + line);
    const int lineStart = 2;
    // Block 3 is the third piece of the line, so the selection crosses two soft breaks and ends
    // four units into that piece.
    const int inPiece = editor.breakBefore(3) + 5;
    const int offset = editor.view->textOffset(inPiece);
    editor.placeCaret(inPiece, lineStart);

    QTest::keyClick(editor.view.get(), Qt::Key_Delete);

    // The offset counts the two units of "a\n", which `line` does not hold, hence the subtraction.
    // The real break just before the selection must survive.
    EXPECT_EQ(editor.view->text(), QStringLiteral("a\n") + line.mid(offset - 2));
    editor.view->undo();
    EXPECT_EQ(editor.view->text(), QStringLiteral("a\n") + line);
}

TEST(LongLinePieces, ALineAnotherEditMadeLongIsCutAfterIt)
{
    LongLineEditor editor(QStringLiteral("start"));
    // A separate cursor on the document goes around the editor's own key and paste handling, so
    // the long line first arrives uncut.
    QTextCursor cursor(&editor.document());
    cursor.movePosition(QTextCursor::End);
    const QString line = longLine(30000);
    cursor.insertText(line); // a plain insertion, as other code may make

    // The check is repeated while events are processed, so the cut may come after the insertion
    // has returned.
    QTRY_VERIFY(editor.document().blockCount() > 1);
    EXPECT_EQ(editor.view->text(), QStringLiteral("start") + line);
    // The cut is an undo step of its own, and undoing it cuts nothing again: redo stays.
    editor.view->undo();
    EXPECT_EQ(editor.view->text(), QStringLiteral("start") + line);
    editor.view->undo();
    EXPECT_EQ(editor.view->text(), QStringLiteral("start"));
    // Lets pending events run before the check. A new cut made there would be a fresh edit and
    // would discard the redo steps.
    QTest::qWait(0);
    EXPECT_TRUE(editor.document().isRedoAvailable());
}

} // namespace
