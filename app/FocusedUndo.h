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
// field), the canvas pane uses the document's undo stack, anything else has nothing to undo.
// The two actions follow the focus and the focused history, so their enabled state and their
// shortcuts always mean the same thing. Main thread only.
class FocusedUndo : public QObject
{
    Q_OBJECT

public:
    // `window` is the document window, `canvas` its canvas pane; `undoStack` may be null.
    FocusedUndo(QWidget *window, QWidget *canvas, QUndoStack *undoStack);

    QAction *undoAction() const { return m_undo; }
    QAction *redoAction() const { return m_redo; }

    // Enables and names the two actions for what has the focus now.
    void update();

private:
    // The focused text widget (a line edit, a plain or rich text edit), the canvas pane when
    // the focus is in it, or null.
    QWidget *target() const;
    void perform(bool redo);
    void follow(QWidget *target);

    QPointer<QWidget> m_window;
    QPointer<QWidget> m_canvas;
    QPointer<QUndoStack> m_undoStack;
    QAction *m_undo;
    QAction *m_redo;
    QPointer<QWidget> m_followed;
    QList<QMetaObject::Connection> m_targetConnections;
};

} // namespace ulvo
