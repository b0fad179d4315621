#pragma once

#include "editor/AutoInsertedClosers.h"
#include "editor/CompletionToken.h"
#include "editor/EditorTheme.h"
#include "editor/ui/EditorCompleter.h"
#include "editor/ui/EditorDocumentLayout.h"
#include "records/AutoCompleteEntry.h"

#include <QPlainTextEdit>
#include <QPointer>
#include <QTextBlock>
#include <QTimer>

#include <memory>
#include <optional>
#include <vector>

class QAction;
class QTextLayout;

namespace ulvo {

class EditorManager;

// The code editor's text view; every editor of the application is one or a subclass
// (AutoHeightEditorView, FieldEditorView). Its document holds plain text with line feeds only:
// highlighting lives in the lines' layout formats (EditorHighlighter), never in the text, and a
// document's own line ending is applied when it is saved or sent.
//
// On top of QPlainTextEdit it settles the typing rules (pairing of brackets and quotes, deletion
// of an empty pair, the new line's indentation, Tab and Shift+Tab over lines, dot-aware word
// movement and deletion), brace marks on the host's request, the editor side of completion, and
// the drawing of template-variable pills, brace frames and token glows.
//
// Make the full editor with `makeCodeEditorView()`; an EditorManager attaches the highlighting.
class EditorView : public QPlainTextEdit
{
    Q_OBJECT

public:
    explicit EditorView(QWidget *parent = nullptr);
    ~EditorView() override;

    // The full code editor: wrapped lines continue indented, undo on, plain text only.
    static EditorView *makeCodeEditorView(QWidget *parent = nullptr);

    // Completion popups register here at start-up; editors made later get a completer each.
    static void setCompleterFactory(EditorCompleterFactory factory);

    bool autoIndent() const { return m_autoIndent; }
    void setAutoIndent(bool on) { m_autoIndent = on; }
    bool autoPair() const { return m_autoPair; }
    void setAutoPair(bool on);
    bool enableAutoComplete() const { return m_enableAutoComplete; }
    void setEnableAutoComplete(bool on);

    EditorManager *manager() const;
    void setManager(EditorManager *manager);
    // The theme to draw in now: the current editor theme.
    EditorTheme editorTheme() const;

    // Selection-frame strips left of selected lines; the auto-height editor goes without.
    void setSelectionFillerDrawing(bool on) { m_selectionFiller = on; }
    // Whether tokens of the current theme glow (only some themes have glows).
    void setDrawsShadows(bool on);

    // Lines longer than LongLinePieces::splitLength are held in pieces (the full code editor).
    bool splitsLongLines() const { return m_splitsLongLines; }
    void setSplitsLongLines(bool on) { m_splitsLongLines = on; }
    // Replaces the text and clears undo, as QPlainTextEdit's does, long lines in pieces.
    void setPlainText(const QString &text);

    // The whole text, lines joined by line feeds; unlike toPlainText() it replaces no character
    // (no-break spaces stay) and leaves the soft breaks of long lines out.
    QString text() const;
    // Document positions to offsets in text() and back.
    int textOffset(int position) const;
    int documentPosition(int offset) const;

    // Puts the caret at text offset `position` (clamped to the text) and scrolls it into view.
    void restoreCursor(int position, bool makeFirstResponder);

    // Marks the brace before or after the caret and its partner; clears the marks first.
    void highlightMatchingBraces();
    void clearMatchingBraceHighlight();
    // The two marked positions, in text order, while there are marks.
    std::vector<int> matchingBraceMarks() const;

    // Completion. The sources are asked in order; panels give each editor its own.
    const QList<std::shared_ptr<AutoCompleteDataSource>> &autoCompleteDataSources() const
    {
        return m_autoCompleteDataSources;
    }
    void setAutoCompleteDataSources(QList<std::shared_ptr<AutoCompleteDataSource>> sources);
    // Every source's results for `types`: matched against `word`, or all of them without one;
    // joined in source order, each source's own order kept.
    QList<AutoCompleteFilterResult> collectCompletions(const QList<AutoCompleteEntryType> &types,
                                                       const std::optional<QString> &word) const;
    EditorCompleter *completer() const { return m_completer.get(); }
    void setCompleter(std::unique_ptr<EditorCompleter> completer);
    std::optional<CompletionToken> completionTokenAtCaret() const;
    QString wordBeforeCaret() const;
    // The query after typing pauses (the timer's action).
    void updateAutoComplete();
    // Opens the popup on demand, or closes it when it is open.
    void showCompletionDialog();
    // A result chosen in the popup: replaces the variable around the caret, or the typed word.
    void insertCompletion(const AutoCompleteEntry &entry, const QString &filterWord);
    // The caret's rectangle when it was last drawn, in viewport coordinates.
    QRect currentInsertionPoint() const { return m_currentInsertionPoint; }
    bool isCompletionPending() const { return m_autoCompleteDebounceTimer.isActive(); }
    // "Show Completions" (Ctrl+Space): enabled while completion is.
    QAction *showCompletionsAction() const { return m_showCompletionsAction; }

    // The editor of a single-line text field: its caret blinks and spans its text, as in any
    // text field. Every other editor keeps a steady caret over its whole line, less a little at
    // either end.
    virtual bool isFieldEditor() const { return false; }

    // Where a block is shown, in viewport coordinates (the ruler numbers from it).
    QRectF blockRect(const QTextBlock &block) const;
    QTextBlock firstShownBlock() const { return firstVisibleBlock(); }

signals:
    // The caret or selection moved, or the text scrolled: the ruler redraws.
    void rulerNeedsDisplay();

protected:
    EditorView(EditorDocumentLayout::WrappedLines wrappedLines, QWidget *parent);

    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;
    QMimeData *createMimeDataFromSelection() const override;
    void insertFromMimeData(const QMimeData *source) override;

    // Typing rules, each one undoable step.
    void insertTypedText(const QString &text);
    virtual void insertNewline();
    virtual void insertTab();
    virtual void insertBacktab();
    void deleteBackward(QKeyEvent *event);
    void deleteWordBackward(QKeyEvent *event);
    void moveWord(bool forward, bool select);

    void restartCompletionTimer();

private:
    void handleKey(QKeyEvent *event);
    // The caret at `position` of a block's layout, in the layout's coordinates.
    QRectF caretRect(const QTextLayout &layout, int position) const;
    // Deletion and caret moves across a soft break act on the characters around it.
    bool stepOverSoftBreak(QKeyEvent *event);
    // Cuts what an edit left too long, once the edit is done.
    void contentsChanged(int from, int removed, int added);
    void splitPendingLongBlocks();

    bool m_autoIndent = true;
    bool m_autoPair = true;
    bool m_enableAutoComplete = true;
    bool m_selectionFiller = true;
    bool m_drawShadows = false;
    bool m_splitsLongLines = false;
    // The range an edit left too long, cut on the next turn of the event loop.
    QTextCursor m_splitFrom;
    QTextCursor m_splitTo;
    // The closers typing an opener put in, which typing the closer steps over.
    AutoInsertedClosers m_autoClosers;
    QPointer<EditorManager> m_manager;
    std::unique_ptr<EditorCompleter> m_completer;
    QList<std::shared_ptr<AutoCompleteDataSource>> m_autoCompleteDataSources;
    QTimer m_autoCompleteDebounceTimer;
    QAction *m_showCompletionsAction = nullptr;
    QRect m_currentInsertionPoint;
    // The marked brace pair; cursors, so the marks move with edits until they are cleared.
    std::vector<QTextCursor> m_braceMarks;
};

} // namespace ulvo
