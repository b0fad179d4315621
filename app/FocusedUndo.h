#pragma once

#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QPointer>

class QAction;
class QUndoStack;
class QWidget;

namespace ulvo {

// The Edit menu's Undo and Redo. They act on the history of what has the keyboard focus in the
// window: a text editor or field keeps its own (the URL editor, the query editor, a label
// field); the panes that edit nothing themselves (the canvas, the output, the documentation)
// use the document's undo stack, also when nothing has the focus; anything else (a control of a
// node's panel, whose edits the stack does not hold) has nothing to undo. The two actions
// follow the focus and the focused history, so their enabled state and their shortcuts always
// mean the same thing. Main thread only.
class FocusedUndo : public QObject
{
    Q_OBJECT

public:
    // `window` is the document window, `documentPanes` the panes that undo the document's edits
    // (the canvas first); `undoStack` may be null.
    FocusedUndo(QWidget *window, const QList<QWidget *> &documentPanes, QUndoStack *undoStack);

    QAction *undoAction() const { return m_undo; }
    QAction *redoAction() const { return m_redo; }

    // Enables and names the two actions for what has the focus now.
    void update();

private:
    // The focused text widget with a history of its own (a line edit, an editable plain or
    // rich text edit), the window when the document's stack serves, or null.
    QWidget *target() const;
    bool undoesDocument(QWidget *target) const { return target && target == m_window; }
    void perform(bool redo);
    void follow(QWidget *target);

    QPointer<QWidget> m_window;
    QList<QPointer<QWidget>> m_documentPanes;
    QPointer<QUndoStack> m_undoStack;
    QAction *m_undo;
    QAction *m_redo;
    QPointer<QWidget> m_followed;
    QList<QMetaObject::Connection> m_targetConnections;
};

} // namespace ulvo
