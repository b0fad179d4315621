#pragma once

#include "editor/EditorToolbarOptions.h"
#include "records/Document.h"

#include <QPointer>
#include <QWidget>

class QAction;

namespace ulvo {

class EditorFindBar;
class EditorManager;
class EditorRuler;
class EditorView;
class ManagedEditorToolbar;

// A full document editor: the toolbar above a code editor with an optional line-number ruler.
// It shows a Document and builds one back from what the user edited, answers the toolbar
// (language, encoding, line ending, flags, expand), formats JSON on request and marks matching
// braces as the caret moves while "global.options.editorHighlightMatchingBraces" is on (it
// follows that setting's announcement by itself, so hosts leave it alone). The Script, Document,
// GraphQL, Browser and WebSocket panels, the WebSocket window and the snippet editor host one.
//
// The editor holds text with line feeds only; the document's line ending is applied to the body
// `currentDocument()` builds, and the last edit position is mapped both ways so it means the same
// character in the stored body as in the editor. Changing the language or the line ending edits
// nothing, so the undo history (the editor's own) stays whole; formatting JSON is one undoable
// step. Main thread only.
class ManagedEditorController : public QWidget
{
    Q_OBJECT

public:
    ManagedEditorController(EditorToolbarOptions toolbarOptions, bool enableLineNumbers,
                            QWidget *parent = nullptr);
    ~ManagedEditorController() override;

    EditorView *textView() const { return m_textView; }
    EditorManager *editorManager() const { return m_editorManager; }
    ManagedEditorToolbar *toolbar() const { return m_toolbar; }
    EditorRuler *ruler() const { return m_ruler; }
    EditorFindBar *findBar() const { return m_findBar; }
    // "Format JSON": enabled while the language is JSON.
    QAction *formatJsonAction() const { return m_formatJsonAction; }
    // Opens the find bar (Ctrl+F in the editor).
    void findInText();

    // Shows a document in the freshly made controller (once per controller), with the caret at
    // its last edit position.
    void load(const Document &document);
    // The document as edited: language, body with the chosen line ending, encoding, line ending,
    // the caret's position in that body, and the flags.
    Document currentDocument() const;

    void setLanguage(DocumentLang language);
    void lineEndingChanged(DocumentLineEnding lineEnding);
    void flagsChanged(const QList<OptionFlag> &flags, OptionFlag changed);
    // Re-indents JSON text as one undoable edit, or shows why it cannot.
    void formatJSON();
    bool highlightMatchingBraces() const { return m_highlightMatchingBraces; }
    // Marks the braces at the caret at once when switched on, clears the marks when off; the
    // text and its undo history stay as they are.
    void setHighlightMatchingBraces(bool on);

    // A red note at the bottom left that fades in and out again after 2 seconds.
    void showNotice(const QString &message);

    // The message for a JSON text that does not parse, counting the error's line as 1 + the
    // line breaks before it.
    static QString invalidJsonMessage(const QString &text, qsizetype errorUtf8Offset);

signals:
    // The expand button: the host's pane grows or shrinks.
    void expandOrCollapseEditorPane();

protected:
    void hideEvent(QHideEvent *event) override;

private:
    void selectionChanged();

    EditorToolbarOptions m_toolbarOptions;
    bool m_enableLineNumbers;
    bool m_highlightMatchingBraces;
    bool m_didPreviouslyChange = false;
    DocumentLineEnding m_lineEnding = DocumentLineEnding::LF;
    QPointer<EditorView> m_textView;
    QPointer<EditorManager> m_editorManager;
    ManagedEditorToolbar *m_toolbar = nullptr;
    EditorRuler *m_ruler = nullptr;
    EditorFindBar *m_findBar = nullptr;
    QAction *m_formatJsonAction = nullptr;
};

} // namespace ulvo
