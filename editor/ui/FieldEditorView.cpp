/*
 * Gives the code editor the keys of a form field and marks template variables in it. Return, Tab
 * and Shift+Tab become signals or focus moves through keyPressEvent and the overridden insert
 * methods; other keys go on to EditorView. A document change reaches markVariables, which
 * tokenizes the touched lines again and lays m_variableFormat over the tokens.
 */
#include "editor/ui/FieldEditorView.h"

#include "editor/EditorTheme.h"
#include "editor/MustacheTokenizer.h"

#include <QKeyEvent>
#include <QTextBlock>
#include <QTextLayout>

namespace ulvo {

FieldEditorView::FieldEditorView(QWidget *parent) : EditorView(parent)
{
    setTabChangesFocus(true);
    connect(document(), &QTextDocument::contentsChange, this,
            [this](int position, int, int added) { markVariables(position, added); });
}

void FieldEditorView::setVariableFormat(std::optional<QTextCharFormat> format)
{
    m_variableFormat = std::move(format);
    // The count includes the closing paragraph separator, so one less is the end of the text. An
    // empty document gives 0, and its single block is still visited.
    markVariables(0, document()->characterCount() - 1);
}

// Formats live in the lines' layouts, not in the text: marking never becomes an undo step.
void FieldEditorView::markVariables(int position, int added)
{
    QTextBlock block = document()->findBlock(position);
    const QTextBlock last = document()->findBlock(position + added);
    for (; block.isValid(); block = block.next()) {
        // With no format set the list stays empty, which is how old marks are removed.
        QList<QTextLayout::FormatRange> formats;
        if (m_variableFormat) {
            for (const LHighlightToken &token : MustacheTokenizer::tokenize(block.text()))
                formats.append(
                    {int(token.range.location), int(token.range.length), *m_variableFormat});
        }
        if (formats != block.layout()->formats())
            block.layout()->setFormats(formats);
        if (block == last)
            break;
    }
    viewport()->update();
}

void FieldEditorView::keyPressEvent(QKeyEvent *event)
{
    // Enter on the number pad carries KeypadModifier; without the mask, Shift+Enter there would
    // not equal plain ShiftModifier.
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
