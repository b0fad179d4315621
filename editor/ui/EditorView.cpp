/*
 * Turns keys, pastes and completions into edits of a plain-text document and paints the result. A
 * key goes first to an open completion popup, then to the handling of soft breaks, then to the
 * typing rules, and otherwise to QPlainTextEdit. A very long line may be held as several blocks,
 * its pieces, so text is read and replaced through LongLinePieces, and an offset in text() can
 * differ from a document position. A line that an edit makes too long is cut later, from the event
 * loop. Typing also restarts the timer that queries the completer.
 */
#include "editor/ui/EditorView.h"

#include "editor/EditorThemes.h"
#include "editor/EditorTypingRules.h"
#include "editor/LongLinePieces.h"
#include "editor/MustacheTokenizer.h"
#include "editor/ui/EditorDecorations.h"
#include "editor/ui/EditorDocumentLayout.h"
#include "editor/ui/EditorManager.h"
#include "platform/theme/NamedColors.h"
#include "records/GlobalSettings.h"

#include <QAbstractTextDocumentLayout>
#include <QAction>
#include <QKeyEvent>
#include <QMimeData>
#include <QPainter>
#include <QTextBlock>
#include <QTextDocument>

namespace ulvo {

namespace {

namespace Rules = EditorTypingRules;

// Brace marks look this far for a partner; beyond it a brace stays unmarked.
constexpr int maxBraceDistance = 100000;
// Around the caret of a very long line, only this much of it is read per keystroke.
constexpr int caretWindow = 4096;
// The caret of a code editor leaves this much of its line free above and below it.
constexpr qreal caretTopInset = 3;
constexpr qreal caretBottomInset = 2;

// A static inside the function is built at first use, so the factory can be set from any start-up
// code without depending on initialisation order.
EditorCompleterFactory &completerFactory()
{
    static EditorCompleterFactory factory;
    return factory;
}

// Shared by every editor, as the step over a typed closing quote is.
bool g_quoteSkipped = false;

// characterCount() includes the document's closing paragraph separator. The result is 0 for an
// empty document and is also the last position a caret can take.
int textLength(const QTextDocument *document)
{
    return document->characterCount() - 1;
}

// Gives a null character outside the text, so callers may ask for the neighbour on either side of
// the caret, even at position -1.
QChar characterAt(const QTextDocument *document, int position)
{
    return position >= 0 && position < textLength(document) ? document->characterAt(position)
                                                            : QChar();
}

// The text of the caret's line and where it starts; only a window around the caret of a line too
// long to read whole per keystroke.
std::pair<QString, int> caretLine(const QTextDocument *document, int position)
{
    const QTextBlock block = document->findBlock(position);
    if (!block.isValid())
        return {QString(), 0};
    // Block lengths include the separator. Up to 8192 the whole block is returned, as two windows
    // would cover it anyway.
    if (block.length() <= caretWindow * 2)
        return {block.text(), block.position()};
    // The window is clipped to the block. In a block at 0 of length 20000 with the caret at 10000
    // it runs from 5904 to 14096, and 5904 is returned as its start.
    const int from = std::max(block.position(), position - caretWindow);
    const int to = std::min(block.position() + block.length() - 1, position + caretWindow);
    // QTextCursor takes a non-const document; the cursor here reads and changes nothing.
    QTextCursor cursor(const_cast<QTextDocument *>(document));
    cursor.setPosition(from);
    cursor.setPosition(to, QTextCursor::KeepAnchor);
    return {cursor.selectedText(), from};
}

bool isCompletionSeparator(QChar c)
{
    // A full stop is not in the list, so a dotted name counts as one word for completion.
    static const QString separators = QStringLiteral("[](){}\"'\\/");
    return c.isSpace() || separators.contains(c);
}

} // namespace

EditorView::EditorView(QWidget *parent)
    : EditorView(EditorDocumentLayout::WrappedLines::flush, parent)
{}

EditorView::EditorView(EditorDocumentLayout::WrappedLines wrappedLines, QWidget *parent)
    : QPlainTextEdit(parent)
{
    // Lines keep the minimum height the manager gives them, laid out without editing the text.
    auto *text = new QTextDocument(this);
    // QPlainTextEdit accepts a document only with a QPlainTextDocumentLayout, so the layout is
    // installed before setDocument().
    text->setDocumentLayout(new EditorDocumentLayout(text, wrappedLines));
    setDocument(text);
    setFrameShape(QFrame::NoFrame);
    setTabChangesFocus(false);
    setUndoRedoEnabled(true);
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    setCursorWidth(2);
    document()->setDocumentMargin(10);
    // Each start() of a single-shot timer replaces the pending one, so a burst of typing leads to
    // one lookup after its last key.
    m_autoCompleteDebounceTimer.setSingleShot(true);
    connect(&m_autoCompleteDebounceTimer, &QTimer::timeout, this, &EditorView::updateAutoComplete);
    connect(this, &QPlainTextEdit::cursorPositionChanged, this, &EditorView::rulerNeedsDisplay);
    connect(this, &QPlainTextEdit::selectionChanged, this, &EditorView::rulerNeedsDisplay);
    // Caret moves are reported so that the tracked closing characters can be given up; with none
    // tracked there is nothing to tell.
    connect(this, &QPlainTextEdit::cursorPositionChanged, this, [this] {
        if (!m_autoClosers.isEmpty())
            m_autoClosers.caretMoved(*document(), textCursor().position());
    });
    m_showCompletionsAction = new QAction(QStringLiteral("Show Completions"), this);
    m_showCompletionsAction->setShortcut(QKeySequence(Qt::ControlModifier | Qt::Key_Space));
    // The shortcut belongs to this widget's focus, so several editors in one window do not compete
    // for Ctrl+Space.
    m_showCompletionsAction->setShortcutContext(Qt::WidgetShortcut);
    connect(m_showCompletionsAction, &QAction::triggered, this, &EditorView::showCompletionDialog);
    addAction(m_showCompletionsAction);
    // The factory is asked once, here. A view built before the factory is set has no completer
    // until setCompleter() gives it one.
    if (completerFactory())
        m_completer = completerFactory()(*this);
}

EditorView::~EditorView()
{
    // The popup is closed while the view's members still exist, before the completer itself is
    // destroyed.
    if (m_completer)
        m_completer->close();
}

EditorView *EditorView::makeCodeEditorView(QWidget *parent)
{
    auto *view = new EditorView(EditorDocumentLayout::WrappedLines::indentable, parent);
    // This signal leads to the check for lines grown too long. A view made by the constructor
    // alone is not connected to it.
    connect(view->document(), &QTextDocument::contentsChange, view, &EditorView::contentsChanged);
    view->setSplitsLongLines(true);
    const DefaultTextAttributes defaults =
        currentEditorTheme().defaultTextAttributes(currentFontSizeText());
    view->setFont(defaults.format.font());
    return view;
}

void EditorView::setCompleterFactory(EditorCompleterFactory factory)
{
    completerFactory() = std::move(factory);
}

void EditorView::setAutoPair(bool on)
{
    // Turning pairing off also forgets the closers tracked so far, so none of them is stepped over
    // after it is turned on again.
    m_autoPair = on;
    if (!on)
        m_autoClosers.clear();
}

void EditorView::setEnableAutoComplete(bool on)
{
    m_enableAutoComplete = on;
    m_showCompletionsAction->setEnabled(on);
    if (!on) {
        // Drops a lookup that is already scheduled as well as the popup that is already showing.
        m_autoCompleteDebounceTimer.stop();
        if (m_completer)
            m_completer->close();
    }
}

EditorManager *EditorView::manager() const
{
    return m_manager;
}

void EditorView::setManager(EditorManager *manager)
{
    m_manager = manager;
}

EditorTheme EditorView::editorTheme() const
{
    return currentEditorTheme();
}

void EditorView::setDrawsShadows(bool on)
{
    // A theme change that keeps the same value causes no repaint from here.
    if (m_drawShadows == on)
        return;
    m_drawShadows = on;
    viewport()->update();
}

void EditorView::setCompleter(std::unique_ptr<EditorCompleter> completer)
{
    // The old completer is closed before the assignment destroys it.
    if (m_completer)
        m_completer->close();
    m_completer = std::move(completer);
}

void EditorView::setPlainText(const QString &text)
{
    // The tracked closers are positions in the old text and mean nothing in the new one.
    m_autoClosers.clear();
    if (!m_splitsLongLines)
        return QPlainTextEdit::setPlainText(text);
    // The base call empties the document and its undo history; the text then goes in as pieces
    // where a line is long.
    QPlainTextEdit::setPlainText(QString());
    QTextDocument *document = this->document();
    const bool undo = document->isUndoRedoEnabled();
    // With undo off the load leaves no step to undo. The previous state is put back afterwards,
    // and the modified mark that the insertion set is cleared.
    document->setUndoRedoEnabled(false);
    QTextCursor cursor(document);
    LongLinePieces::insertText(cursor, text);
    document->setUndoRedoEnabled(undo);
    document->setModified(false);
    moveCursor(QTextCursor::Start);
}

QString EditorView::text() const
{
    // Joins the pieces of long lines. toPlainText() would put a line feed at every soft break.
    return LongLinePieces::text(*document());
}

int EditorView::textOffset(int position) const
{
    // Document positions count the soft breaks between pieces, offsets into text() do not. This
    // and documentPosition() convert between the two.
    return LongLinePieces::toTextOffset(*document(), position);
}

int EditorView::documentPosition(int offset) const
{
    return LongLinePieces::toDocumentPosition(*document(), offset);
}

void EditorView::restoreCursor(int position, bool makeFirstResponder)
{
    if (makeFirstResponder)
        setFocus(Qt::OtherFocusReason);
    QTextCursor cursor = textCursor();
    // The argument is an offset into text(). A remembered one may lie past the end of a text that
    // has become shorter, and setPosition() refuses a position out of range, so it is clamped.
    cursor.setPosition(std::clamp(documentPosition(position), 0, textLength(document())));
    setTextCursor(cursor);
    ensureCursorVisible();
}

QRectF EditorView::blockRect(const QTextBlock &block) const
{
    // Viewport coordinates: the geometry is relative to the document and contentOffset() accounts
    // for the scrolling.
    return blockBoundingGeometry(block).translated(contentOffset());
}

// Keys

void EditorView::keyPressEvent(QKeyEvent *event)
{
    const QTextCursor before = textCursor();
    // Without pieces, or without a selection to replace, there is no soft break to repair and no
    // need for the extra edit block.
    if (!m_splitsLongLines || !before.hasSelection() || !LongLinePieces::hasPieces(*document()))
        return handleKey(event);
    // A key that replaces a selection starting at a line's start must leave the line's break as
    // it was: one edit block for the key and the repair, so undo sees one step.
    const int start = before.selectionStart();
    // Read before the key is handled, since the edit may merge or remove the block that carries
    // the mark.
    const bool soft = LongLinePieces::continuesLine(document()->findBlock(start));
    QTextCursor edit(document());
    edit.beginEditBlock();
    handleKey(event);
    LongLinePieces::keepBreakBefore(*document(), start, soft);
    edit.endEditBlock();
}

void EditorView::handleKey(QKeyEvent *event)
{
    // An open popup sees the key first, and the editor handles it only if the completer lets it
    // through. Escape closes the popup and goes no further.
    if (m_completer && m_completer->isOpen()) {
        const int key = event->key();
        if (key == Qt::Key_Escape) {
            m_completer->close();
            event->accept();
            return;
        }
        // Moving sideways leaves the word being completed, so the popup closes, yet the completer
        // still receives the key and decides whether it passes on.
        if (key == Qt::Key_Left || key == Qt::Key_Right)
            m_completer->close();
        m_completer->keyPressed(event);
        // Closed after keyPressed(), so the completer handles Return while its popup is still
        // open.
        if (key == Qt::Key_Return || key == Qt::Key_Enter)
            m_completer->close();
        if (!m_completer->passesKeyToEditor(event))
            return;
    }
    // Comes before the read-only test because moving across a soft break is needed there too; the
    // step itself refuses to delete in a read-only view.
    if (m_splitsLongLines && stepOverSoftBreak(event))
        return;
    if (isReadOnly()) {
        QPlainTextEdit::keyPressEvent(event);
        return;
    }

    // These bindings differ by platform and include modified keys, so they are matched before the
    // switch, which takes Backspace with no modifier or with Shift.
    if (event == QKeySequence::DeleteStartOfWord)
        return deleteWordBackward(event);
    if (event == QKeySequence::MoveToNextWord)
        return moveWord(true, false);
    if (event == QKeySequence::MoveToPreviousWord)
        return moveWord(false, false);
    if (event == QKeySequence::SelectNextWord)
        return moveWord(true, true);
    if (event == QKeySequence::SelectPreviousWord)
        return moveWord(false, true);

    // Enter on the keypad carries KeypadModifier and would otherwise fail the comparisons with
    // NoModifier below.
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Shift+Return too: a line separator inside a line would be a line break nothing else
        // counts as one.
        if (modifiers == Qt::NoModifier || modifiers == Qt::ShiftModifier)
            return insertNewline();
        break;
    case Qt::Key_Tab:
        if (modifiers == Qt::NoModifier)
            return insertTab();
        break;
    case Qt::Key_Backtab:
        return insertBacktab();
    case Qt::Key_Backspace:
        if (modifiers == Qt::NoModifier || modifiers == Qt::ShiftModifier)
            return deleteBackward(event);
        break;
    default:
        break;
    }

    const QString text = event->text();
    // With Ctrl or Meta held the key is a command rather than typing, and the base class handles
    // it.
    const bool command = modifiers & (Qt::ControlModifier | Qt::MetaModifier);
    if (!text.isEmpty() && text.front().isPrint() && !command) {
        insertTypedText(text);
        event->accept();
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

void EditorView::insertTypedText(const QString &text)
{
    QTextCursor cursor = textCursor();
    // Taken before the insertion: it is where the new text starts and, for a pair, where the
    // opening character ends up.
    const int location = cursor.selectionStart();
    std::optional<Rules::PairedInsertion> paired;
    if (m_autoPair) {
        const QChar next = characterAt(document(), location);
        // With a selection the next character is about to be replaced, so it does not count as a
        // closer to step over.
        const bool nextWasAutoInserted =
            !cursor.hasSelection() && m_autoClosers.isAutoInserted(*document(), location, next);
        paired = Rules::pairedInsertion(text, characterAt(document(), location - 1), next,
                                        nextWasAutoInserted, g_quoteSkipped);
    }
    if (paired) {
        // For a two-character pair typed at 10 the caret stands at 12 after the insertion and
        // moves back to 11, between the two. A forward move passes over a character that is
        // already there.
        cursor.insertText(paired->text);
        if (paired->action.kind == AutoPairAction::Kind::moveForward)
            cursor.movePosition(QTextCursor::Right);
        else if (paired->action.kind == AutoPairAction::Kind::moveBackwards)
            cursor.movePosition(QTextCursor::Left);
    } else {
        cursor.insertText(text);
    }
    setTextCursor(cursor);
    // Remembered once the caret sits inside, so the move there does not end it at once.
    if (paired && paired->text.size() == 2 &&
        paired->action.kind == AutoPairAction::Kind::moveBackwards)
        m_autoClosers.add(*document(), location, location + 1);
    ensureCursorVisible();
    restartCompletionTimer();
}

void EditorView::insertNewline()
{
    // The document holds line feeds only; a document's own line ending is applied on saving.
    QTextCursor cursor = textCursor();
    // The break and the copied indentation form one undo step.
    cursor.beginEditBlock();
    // A line break typed into a piece of a long line is a hard one.
    QTextBlockFormat format = cursor.blockFormat();
    format.clearProperty(LongLinePieces::ContinuesLineProperty);
    cursor.insertBlock(format);
    // The new block starts at 2 or later once at least one character precedes the break; a break
    // at the very start has no indentation to copy. The indentation comes from the first piece of
    // the previous line, even if the caret was in a later piece.
    if (m_autoIndent && cursor.block().position() >= 2)
        cursor.insertText(
            Rules::leadingIndentation(LongLinePieces::lineStart(cursor.block().previous()).text()));
    cursor.endEditBlock();
    setTextCursor(cursor);
    ensureCursorVisible();
    restartCompletionTimer();
}

namespace {

// The whole lines a selection touches: a selection ending at a line's start leaves that line out.
// The blocks returned start and end whole lines, pieces of long lines included.
std::pair<QTextBlock, QTextBlock> selectedLines(const QTextCursor &cursor)
{
    const QTextDocument *document = cursor.document();
    const QTextBlock first = document->findBlock(cursor.selectionStart());
    QTextBlock last = document->findBlock(cursor.selectionEnd());
    // A selection that ends at the start of a piece is still inside its line, so that block is
    // kept. Otherwise selecting one line with its break would also indent the next.
    if (last != first && cursor.selectionEnd() == last.position() &&
        !LongLinePieces::continuesLine(last))
        last = last.previous();
    return {LongLinePieces::lineStart(first), LongLinePieces::lineEnd(last)};
}

QString indentUnit(const Indentation &indentation)
{
    // A negative size in the settings gives an empty unit instead of a string of negative length.
    return indentation.usesSpaces ? QString(std::max<qint64>(0, indentation.size), u' ')
                                  : QStringLiteral("\t");
}

} // namespace

void EditorView::insertTab()
{
    const QString unit = indentUnit(GlobalSettings::shared().indentation());
    QTextCursor cursor = textCursor();
    // Without a selection the unit is typed at the caret, which also restarts the completion
    // timer.
    if (!cursor.hasSelection())
        return insertTypedText(unit);

    const auto [first, last] = selectedLines(cursor);
    const int start = first.position();
    // A block's length includes its separator, so the end stops just before the last line's break.
    const int end = last.position() + last.length() - 1;
    // The pieces are joined first, so each entry is a whole line and the unit goes in once per
    // line. Empty lines are entries too and get it as well.
    const QStringList lines = LongLinePieces::text(*document(), start, end).split(u'\n');
    QString result;
    for (qsizetype i = 0; i < lines.size(); ++i)
        result += (i ? QStringLiteral("\n") : QString()) + unit + lines[i];
    cursor.setPosition(start);
    cursor.setPosition(end, QTextCursor::KeepAnchor);
    // Replaces the selected lines in one insertion. With a unit of four spaces "a\nb" becomes 11
    // characters: two lines of 5 and the break.
    LongLinePieces::insertText(cursor, result);
    const int newEnd = cursor.position();
    // The changed lines stay selected, so another Tab indents the same ones again.
    cursor.setPosition(start);
    cursor.setPosition(newEnd, QTextCursor::KeepAnchor);
    setTextCursor(cursor);
}

void EditorView::insertBacktab()
{
    const qint64 size = GlobalSettings::shared().indentation().size;
    QTextCursor cursor = textCursor();
    const auto [first, last] = selectedLines(cursor);
    const int start = first.position();
    const int end = last.position() + last.length() - 1;
    int lines = 0;
    int removed = 0;
    QTextCursor edit(document());
    edit.beginEditBlock();
    // Runs from the last line up, so a removal never shifts the start of a line still to be
    // handled.
    for (QTextBlock block = last; block.isValid(); block = block.previous()) {
        if (LongLinePieces::continuesLine(block))
            continue; // the middle of a line
        ++lines;
        const QString text = block.text();
        int count = 0;
        if (text.startsWith(u'\t')) {
            count = 1;
        } else if (text.startsWith(u' ')) {
            qsizetype spaces = 0;
            while (spaces < text.size() && text[spaces] == u' ')
                ++spaces;
            // With a size of 4, six leading spaces lose four and three lose one. A size of zero or
            // less removes nothing.
            count = spaces >= size ? int(std::max<qint64>(0, size)) : 1;
        }
        if (count > 0) {
            edit.setPosition(block.position());
            edit.setPosition(block.position() + count, QTextCursor::KeepAnchor);
            edit.removeSelectedText();
            removed += count;
        }
        // This block starts a line, so the skipping of pieces above cannot pass it by and the loop
        // ends here.
        if (block == first)
            break;
    }
    edit.endEditBlock();
    // Two or more lines end up selected in full: a range from 0 to 11 that lost 8 characters
    // becomes 0 to 3. For a single line the editor's cursor is left to follow the removal by
    // itself.
    if (lines >= 2) {
        cursor.setPosition(start);
        cursor.setPosition(end - removed, QTextCursor::KeepAnchor);
        setTextCursor(cursor);
    }
}

void EditorView::deleteBackward(QKeyEvent *event)
{
    QTextCursor cursor = textCursor();
    const int location = cursor.position();
    const int n = textLength(document());
    // The character before the caret. The test below needs a character after it as well: in "()" a
    // caret at 1 gives 0 and passes, a caret at 2 gives 1 and goes to the base class.
    const int r = location - 1;
    // Only an empty selection: with text selected, Backspace deletes the selection.
    if (m_autoPair && !cursor.hasSelection() && location >= 1 && n >= 2 && r < n - 1 &&
        Rules::isEmptyPair(document()->characterAt(r), document()->characterAt(r + 1))) {
        // Both halves go in one removal, and thus in one undo step.
        cursor.setPosition(r);
        cursor.setPosition(r + 2, QTextCursor::KeepAnchor);
        cursor.removeSelectedText();
        setTextCursor(cursor);
    } else {
        QPlainTextEdit::keyPressEvent(event);
    }
    // This path does not restart the completion timer, so an open popup is brought up to date
    // directly.
    if (m_completer && m_completer->isOpen())
        updateAutoComplete();
}

void EditorView::deleteWordBackward(QKeyEvent *event)
{
    QTextCursor cursor = textCursor();
    const int location = cursor.selectionStart();
    // With no word before the caret the key does nothing. A selection skips this and the
    // dotted-word rule, and the base class deletes it.
    if (!cursor.hasSelection() && !Rules::hasWordBefore(*document(), location))
        return;
    // When the rule gives a start, the text from there to the caret is removed here instead of the
    // platform's own idea of a word.
    if (const auto start = Rules::dottedWordDeletionStart(*document(), location);
        start && !cursor.hasSelection()) {
        cursor.setPosition(*start);
        cursor.setPosition(location, QTextCursor::KeepAnchor);
        cursor.removeSelectedText();
        setTextCursor(cursor);
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

void EditorView::moveWord(bool forward, bool select)
{
    QTextCursor cursor = textCursor();
    // Measured from the moving end of the selection, not its start, so repeated steps extend or
    // shrink it while the anchor stays.
    const int target = forward ? Rules::nextWordEnd(*document(), cursor.position())
                               : Rules::previousWordStart(*document(), cursor.position());
    cursor.setPosition(target, select ? QTextCursor::KeepAnchor : QTextCursor::MoveAnchor);
    setTextCursor(cursor);
    ensureCursorVisible();
}

// A soft break takes a document position but is no character of the text, so a plain key press at
// one would seem to do nothing or would join two pieces. Returns true when the key has been dealt
// with, false to let handleKey() go on.
bool EditorView::stepOverSoftBreak(QKeyEvent *event)
{
    QTextCursor cursor = textCursor();
    const bool atPieceStart =
        LongLinePieces::continuesLine(cursor.block()) && cursor.positionInBlock() == 0;
    const bool atPieceEnd =
        LongLinePieces::continuesLine(cursor.block().next()) && cursor.atBlockEnd();
    if (!atPieceStart && !atPieceEnd)
        return false;
    const int position = cursor.position();
    const bool editable = !isReadOnly() && !cursor.hasSelection();
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    if (editable && atPieceStart && event->key() == Qt::Key_Backspace &&
        (modifiers == Qt::NoModifier || modifiers == Qt::ShiftModifier)) {
        // Steps back over the break, then deletes the character before it. For a piece starting at
        // 5001 the caret goes to 5000 and character 4999 is removed, while the break stays.
        cursor.setPosition(position - 1);
        cursor.movePosition(QTextCursor::PreviousCharacter, QTextCursor::KeepAnchor);
        cursor.removeSelectedText();
        setTextCursor(cursor);
        return true;
    }
    if (editable && atPieceEnd && event == QKeySequence::Delete) {
        // The mirror case: over the break to the next piece's start, then its first character is
        // deleted.
        cursor.setPosition(position + 1);
        cursor.movePosition(QTextCursor::NextCharacter, QTextCursor::KeepAnchor);
        cursor.removeSelectedText();
        setTextCursor(cursor);
        return true;
    }
    // The caret crosses the break first, then moves a character as usual.
    const bool select =
        event == QKeySequence::SelectNextChar || event == QKeySequence::SelectPreviousChar;
    const auto mode = select ? QTextCursor::KeepAnchor : QTextCursor::MoveAnchor;
    if (atPieceEnd &&
        (event == QKeySequence::MoveToNextChar || event == QKeySequence::SelectNextChar))
        cursor.setPosition(position + 1, mode);
    else if (atPieceStart && (event == QKeySequence::MoveToPreviousChar ||
                              event == QKeySequence::SelectPreviousChar))
        cursor.setPosition(position - 1, mode);
    else
        return false;
    if (!select && textCursor().hasSelection())
        return false; // collapses the selection, as usual
    setTextCursor(cursor);
    // Performs the usual move from the far side of the break. Returning true then keeps the same
    // key from being handled twice.
    QPlainTextEdit::keyPressEvent(event);
    return true;
}

void EditorView::contentsChanged(int from, int /*removed*/, int added)
{
    // After an undo a cut would be a new edit and drop every redo step: the line stays whole
    // until the next edit.
    if (!m_splitsLongLines || document()->isRedoAvailable())
        return;
    // The edit may have brought in several blocks, so each from here to the one holding its end is
    // measured until one is too long.
    const QTextBlock first = document()->findBlock(from);
    const QTextBlock last = document()->findBlock(from + added);
    bool tooLong = false;
    for (QTextBlock block = first; block.isValid() && !tooLong; block = block.next()) {
        // The separator is left out of the length, so a line exactly at the limit is not cut.
        tooLong = block.length() - 1 > LongLinePieces::splitLength;
        if (block == last)
            break;
    }
    if (!tooLong)
        return;
    const bool scheduled = !m_splitFrom.isNull();
    if (!scheduled) {
        // The pending range is held by cursors, which move along with edits made before the cut
        // runs.
        m_splitFrom = QTextCursor(document());
        m_splitTo = QTextCursor(document());
        m_splitFrom.setPosition(from);
        m_splitTo.setPosition(std::min(from + added, textLength(document())));
        // The document is still reporting a change at this point, so the cut waits for the event
        // loop instead of editing it from within its own signal.
        QMetaObject::invokeMethod(this, &EditorView::splitPendingLongBlocks, Qt::QueuedConnection);
    } else {
        // A cut is already queued, so its range is widened: 100 to 200 pending and 20 characters
        // added at 50 give 50 to 200.
        m_splitFrom.setPosition(std::min(m_splitFrom.position(), from));
        m_splitTo.setPosition(
            std::max(m_splitTo.position(), std::min(from + added, textLength(document()))));
    }
}

void EditorView::splitPendingLongBlocks()
{
    if (m_splitFrom.isNull())
        return;
    const int from = m_splitFrom.position();
    const int to = m_splitTo.position();
    // Cleared before the cut, because cutting changes the document and comes back to
    // contentsChanged(), which must see nothing scheduled.
    m_splitFrom = QTextCursor();
    m_splitTo = QTextCursor();
    LongLinePieces::splitLongBlocks(*document(), from, to);
}

QMimeData *EditorView::createMimeDataFromSelection() const
{
    // The base version would put a line break into copied text at each soft break; without pieces
    // it is used as it is.
    if (!LongLinePieces::hasPieces(*document()))
        return QPlainTextEdit::createMimeDataFromSelection();
    const QTextCursor cursor = textCursor();
    auto *data = new QMimeData;
    data->setText(
        LongLinePieces::text(*document(), cursor.selectionStart(), cursor.selectionEnd()));
    return data;
}

void EditorView::insertFromMimeData(const QMimeData *source)
{
    // A read-only view, or content without text, is left to the base class.
    if (!m_splitsLongLines || isReadOnly() || !source || !source->hasText())
        return QPlainTextEdit::insertFromMimeData(source);
    // The document holds line feeds only, as Qt's own insertion makes of CR LF, CR and U+2029.
    QString text = source->text();
    // The pair must go first: replacing CR alone first would turn each CR LF into two line breaks.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(u'\r', u'\n');
    text.replace(QChar::ParagraphSeparator, u'\n');
    QTextCursor cursor = textCursor();
    // Inserted the same way as in setPlainText(), so a pasted long line need not wait for the
    // queued cut.
    LongLinePieces::insertText(cursor, text);
    setTextCursor(cursor);
    ensureCursorVisible();
}

// Brace marks

void EditorView::highlightMatchingBraces()
{
    clearMatchingBraceHighlight();
    m_braceMarks.clear();
    // Matched from the selection's start and within a bounded distance, which limits the work on a
    // large document.
    const auto pair =
        Rules::matchingBraces(*document(), textCursor().selectionStart(), maxBraceDistance);
    if (!pair)
        return;
    for (const int position : {pair->first, pair->second}) {
        // A cursor follows later edits, so a mark stays with its brace until it is cleared.
        QTextCursor mark(document());
        mark.setPosition(position);
        m_braceMarks.push_back(mark);
    }
    viewport()->update();
}

void EditorView::clearMatchingBraceHighlight()
{
    // Without marks there is nothing to erase, so no repaint is asked for.
    if (m_braceMarks.empty())
        return;
    m_braceMarks.clear();
    viewport()->update();
}

std::vector<int> EditorView::matchingBraceMarks() const
{
    std::vector<int> marks;
    for (const QTextCursor &mark : m_braceMarks)
        marks.push_back(mark.position());
    // The pair is stored in the order the matcher gave it, so the positions are sorted here.
    std::sort(marks.begin(), marks.end());
    return marks;
}

// Completion

void EditorView::restartCompletionTimer()
{
    if (!m_enableAutoComplete || !m_completer)
        return;
    // Inside a template variable, or with the popup open, the lookup runs as soon as the event
    // loop is free; elsewhere it waits 200 ms after the last key.
    const bool atOnce = completionTokenAtCaret() || m_completer->isOpen();
    m_autoCompleteDebounceTimer.start(atOnce ? 0 : 200);
}

void EditorView::setAutoCompleteDataSources(QList<std::shared_ptr<AutoCompleteDataSource>> sources)
{
    m_autoCompleteDataSources = std::move(sources);
}

QList<AutoCompleteFilterResult>
EditorView::collectCompletions(const QList<AutoCompleteEntryType> &types,
                               const std::optional<QString> &word) const
{
    const QString string = text();
    const QTextCursor cursor = textCursor();
    const CursorRange range{cursor.selectionStart(),
                            cursor.selectionEnd() - cursor.selectionStart()};
    QList<AutoCompleteFilterResult> results;
    for (const auto &source : m_autoCompleteDataSources) {
        if (!source)
            continue;
        // No word at all asks for all entries of the given types; a word, even an empty one, goes
        // through the filter. Results keep the order of the sources.
        results.append(word ? source->filter(*word, types, string, range)
                            : source->allEntries(types, string, range));
    }
    return results;
}

std::optional<CompletionToken> EditorView::completionTokenAtCaret() const
{
    const int location = textCursor().selectionStart();
    const auto [line, lineStart] = caretLine(document(), location);
    // The line's start is passed along so that the token ranges can be compared with document
    // positions.
    for (const CompletionToken &token : MustacheTokenizer::completionTokens(line, lineStart)) {
        const qint64 start = token.contentRange.location;
        // Both ends count as inside: content at 12 of length 3 accepts the caret from 12 to 15, so
        // an empty token still matches.
        if (start <= location && location <= start + token.contentRange.length)
            return token;
    }
    return std::nullopt;
}

QString EditorView::wordBeforeCaret() const
{
    const int location = textCursor().selectionStart();
    const auto [line, lineStart] = caretLine(document(), location);
    // Text after the caret is ignored. For "foo(bar" with the caret before the r, the scan back
    // stops at the bracket and gives "ba".
    const QStringView before = QStringView(line).left(location - lineStart);
    qsizetype start = before.size();
    while (start > 0 && !isCompletionSeparator(before[start - 1]))
        --start;
    return before.mid(start).toString();
}

void EditorView::updateAutoComplete()
{
    if (!m_enableAutoComplete || !m_completer)
        return;
    const QString word = wordBeforeCaret();
    EditorCompleter::Query query;
    query.types = {AutoCompleteEntryType::ulvoEnvironment, AutoCompleteEntryType::ulvoVariable};
    // Inside a template variable an empty word is left unset and just the environment and variable
    // types are asked for.
    if (completionTokenAtCaret()) {
        if (!word.isEmpty())
            query.word = word;
        query.closeWhenEmpty = false;
    } else {
        // Elsewhere the language entries join in, and the word is passed even when empty.
        query.types << AutoCompleteEntryType::javascript << AutoCompleteEntryType::graphQL;
        query.word = word;
    }
    m_completer->complete(query);
}

void EditorView::showCompletionDialog()
{
    if (!m_completer || !m_enableAutoComplete)
        return;
    // The same shortcut closes an open popup.
    if (m_completer->isOpen()) {
        m_completer->close();
        return;
    }
    EditorCompleter::Query query;
    query.types = {AutoCompleteEntryType::ulvoVariable, AutoCompleteEntryType::ulvoEnvironment};
    if (!completionTokenAtCaret())
        query.types << AutoCompleteEntryType::javascript << AutoCompleteEntryType::graphQL;
    // An empty word stays unset rather than becoming an empty filter, which collectCompletions()
    // treats differently.
    if (const QString word = wordBeforeCaret(); !word.isEmpty())
        query.word = word;
    query.closeWhenEmpty = false;
    m_completer->complete(query);
}

void EditorView::insertCompletion(const AutoCompleteEntry &entry, const QString &filterWord)
{
    if (m_completer)
        m_completer->close();
    const std::optional<CompletionToken> token = completionTokenAtCaret();
    QTextCursor cursor = textCursor();
    // Within a template variable the entry replaces the whole content, not just the typed word,
    // and needs no braces because they already stand around it.
    if (token) {
        cursor.setPosition(int(token->contentRange.location));
        cursor.setPosition(int(token->contentRange.location + token->contentRange.length),
                           QTextCursor::KeepAnchor);
        cursor.insertText(entry.value);
    } else {
        const int location = cursor.selectionStart();
        // Replaces the filtered word before the caret: with "con" and the caret at 20 that is 17
        // to 20. The start is kept from going below 0.
        cursor.setPosition(std::max(0, location - int(filterWord.size())));
        cursor.setPosition(location, QTextCursor::KeepAnchor);
        // A template value chosen outside a variable brings its own braces.
        if (entry.isTemplateValue) {
            cursor.insertText(QStringLiteral("{{") + entry.value + QStringLiteral("}}"));
        } else {
            cursor.insertText(entry.value);
            const auto move = entry.pairAction.kind == AutoPairAction::Kind::moveForward
                                  ? QTextCursor::Right
                                  : QTextCursor::Left;
            // Places the caret relative to the end of the inserted text. A six-character value put
            // in at 17 ends at 23, and a move back by 1 leaves the caret at 22.
            if (entry.pairAction.kind != AutoPairAction::Kind::noMove)
                cursor.movePosition(move, QTextCursor::MoveAnchor, entry.pairAction.count);
        }
    }
    setTextCursor(cursor);
    ensureCursorVisible();
}

// Mouse, focus, scrolling

void EditorView::mousePressEvent(QMouseEvent *event)
{
    // A click may move the caret away from the word being completed.
    if (m_completer && m_completer->isOpen())
        m_completer->close();
    QPlainTextEdit::mousePressEvent(event);
}

void EditorView::focusOutEvent(QFocusEvent *event)
{
    if (m_completer && m_completer->isOpen())
        m_completer->close();
    QPlainTextEdit::focusOutEvent(event);
}

// Drawing: QPlainTextEdit's own pass over the visible blocks, with the decorations behind each
// block's text, selections that keep the token colours, and the caret's rectangle kept for the
// completion popup.
void EditorView::paintEvent(QPaintEvent *event)
{
    QPainter painter(viewport());
    // The top left of the first visible block; the loop moves it down by each block's height,
    // hidden ones included.
    QPointF offset(contentOffset());
    QRect exposed = event->rect();
    const QRect viewportRect = viewport()->rect();
    const qreal maximumWidth = document()->documentLayout()->documentSize().width();
    painter.setBrushOrigin(offset);
    // The painted area stops short of the right margin but leaves room for a caret at the end of
    // the widest line.
    const int maxX = int(offset.x() + std::max<qreal>(viewportRect.width(), maximumWidth) -
                         document()->documentMargin() + cursorWidth());
    exposed.setRight(std::min(exposed.right(), maxX));
    painter.setClipRect(exposed);

    QAbstractTextDocumentLayout::PaintContext context = getPaintContext();
    // This pen also colours the caret further down, so whatever changes it must restore it.
    painter.setPen(context.palette.text().color());
    const NamedColors::Appearance appearance = editorTheme().appearance();
    const QColor pill = NamedColors::color(QStringLiteral("systemBlue"), appearance);
    const QColor frame =
        appearance == NamedColors::Appearance::Dark ? QColor(Qt::lightGray) : QColor(Qt::gray);
    // Collected once per paint and handed to each block.
    const std::vector<int> marks = matchingBraceMarks();
    const QTextCursor caret = textCursor();
    const bool steadyCaret =
        !isFieldEditor() && hasFocus() &&
        (textInteractionFlags() & (Qt::TextEditable | Qt::TextSelectableByKeyboard));

    if (document()->isEmpty() && !placeholderText().isEmpty()) {
        const QTextBlock block = document()->firstBlock();
        const QRectF rect = blockBoundingRect(block).translated(offset);
        QColor color = context.palette.text().color();
        color.setAlphaF(0.4);
        // Saving the painter keeps the faded colour from reaching the text and the caret.
        painter.save();
        painter.setPen(color);
        painter.drawText(rect.adjusted(document()->documentMargin(), 0, 0, 0),
                         Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, placeholderText());
        painter.restore();
    }

    for (QTextBlock block = firstVisibleBlock(); block.isValid(); block = block.next()) {
        const QRectF rect = blockBoundingRect(block).translated(offset);
        if (!block.isVisible()) {
            offset.ry() += rect.height();
            continue;
        }
        // Blocks outside the exposed area are not drawn, but still move the offset for those after
        // them.
        if (rect.bottom() >= exposed.top() && rect.top() <= exposed.bottom()) {
            QTextLayout *layout = block.layout();
            const int blockStart = block.position();
            const int blockLength = block.length();
            EditorDecorations::paintBehindText(painter, block, offset, pill, m_drawShadows);
            if (m_selectionFiller)
                EditorDecorations::paintSelectionFiller(
                    painter, block, offset, caret.selectionStart(), caret.selectionEnd(),
                    offset.x() + document()->documentMargin(), context.palette.highlight().color());

            QList<QTextLayout::FormatRange> selections;
            for (const QAbstractTextDocumentLayout::Selection &selection : context.selections) {
                const int start = selection.cursor.selectionStart() - blockStart;
                const int end = selection.cursor.selectionEnd() - blockStart;
                // Positions are relative to the block. For a block at 100 of length 20, a
                // selection from 90 to 110 becomes -10 to 10 and is kept; one that ends at the
                // block's start is not.
                if (start < blockLength && end > 0 && end > start) {
                    QTextLayout::FormatRange range{start, end - start, selection.format};
                    // Selected text keeps its token colours.
                    range.format.clearForeground();
                    selections.append(range);
                }
            }
            layout->draw(&painter, offset, selections, exposed);
            EditorDecorations::paintBraceFrames(painter, block, offset, marks, frame);

            // The context gives -1 while the caret is hidden. Values below that stand for a caret
            // inside text being composed by an input method: -5 means offset 3 in it.
            int cursorPosition = context.cursorPosition;
            // A code editor's caret does not blink: it shows whenever the caret may be moved.
            if (cursorPosition == -1 && steadyCaret)
                cursorPosition = caret.position();
            if (cursorPosition < -1 && !layout->preeditAreaText().isEmpty())
                cursorPosition = layout->preeditAreaPosition() - (cursorPosition + 2) + blockStart;
            if (cursorPosition >= blockStart && cursorPosition < blockStart + blockLength) {
                const int relative = cursorPosition - blockStart;
                if (isFieldEditor())
                    layout->drawCursor(&painter, offset, relative, cursorWidth());
                else
                    painter.fillRect(caretRect(*layout, relative).translated(offset),
                                     painter.pen().brush());
            }
            // Updated even when no caret is drawn, so the popup's place does not depend on
            // blinking. The rectangle is in viewport coordinates.
            if (block.contains(caret.position())) {
                const QTextLine line = layout->lineForTextPosition(caret.position() - blockStart);
                if (line.isValid())
                    m_currentInsertionPoint =
                        QRectF(line.cursorToX(caret.position() - blockStart) + offset.x(),
                               line.y() + offset.y(), cursorWidth(), line.height())
                            .toAlignedRect();
            }
        }
        offset.ry() += rect.height();
        // The next block would start below the viewport, and so would the rest.
        if (offset.y() > viewportRect.height())
            break;
    }
}

QRectF EditorView::caretRect(const QTextLayout &layout, int position) const
{
    const QTextLine line = layout.lineForTextPosition(position);
    if (!line.isValid())
        return {};
    // The whole height the line takes: from the line above (a line raised to the minimum line
    // height keeps its text at the bottom) to the bottom of its own text, less a little at each
    // end so that carets of adjacent lines never touch.
    const int index = line.lineNumber();
    // With a height of 20 and 16-high text, the lines stand at 4 and 24. On the second the top is
    // 20 and the bottom 40, so the caret starts at 23 and is 15 tall.
    const qreal top =
        index == 0 ? 0 : layout.lineAt(index - 1).y() + layout.lineAt(index - 1).height();
    const qreal bottom = line.y() + line.height();
    // Relative to the layout; the caller adds the block's offset. The height never falls below 1,
    // even on a line shorter than the insets.
    return QRectF(line.cursorToX(position), top + caretTopInset, cursorWidth(),
                  std::max<qreal>(bottom - top - caretTopInset - caretBottomInset, 1));
}

void EditorView::scrollContentsBy(int dx, int dy)
{
    QPlainTextEdit::scrollContentsBy(dx, dy);
    // Sent after the base has scrolled, so a ruler that repaints reads the new block positions.
    emit rulerNeedsDisplay();
}

} // namespace ulvo
