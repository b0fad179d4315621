#include "editor/ui/FieldEditorView.h"

#include <QKeyEvent>

namespace ulvo {

FieldEditorView::FieldEditorView(QWidget *parent) : EditorView(parent)
{
    setTabChangesFocus(true);
}

void FieldEditorView::keyPressEvent(QKeyEvent *event)
{
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    const bool isReturn = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (isReturn && modifiers == Qt::ShiftModifier && !isReadOnly()) {
        // A line break in place: a selected text stays.
        QTextCursor cursor = textCursor();
        cursor.setPosition(cursor.selectionStart());
        setTextCursor(cursor);
        insertTypedText(QStringLiteral("\n"));
        return;
    }
    if (event->key() == Qt::Key_Tab && modifiers == Qt::NoModifier && !m_supportsTabToNextKeyView) {
        emit nextRequested();
        return;
    }
    EditorView::keyPressEvent(event);
}

void FieldEditorView::insertNewline()
{
    emit returnPressed();
}

void FieldEditorView::insertTab()
{
    if (m_supportsTabToNextKeyView)
        focusNextPrevChild(true);
}

void FieldEditorView::insertBacktab()
{
    if (m_supportsTabToNextKeyView)
        focusNextPrevChild(false);
}

} // namespace ulvo
