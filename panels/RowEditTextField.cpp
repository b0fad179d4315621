/*
 * Sets up two editors for table cells and works out how tall a row must be for its text.
 * RowEditTextField is configured in its constructor, then takes text through setText() and
 * completion through setCompletionSources(). rowHeight() lays the text out in a separate document
 * with the editor's wrap mode, zero document margin and verticalInset, so a change to one of these
 * needs the same change in the other. SecureRowEditTextField is a password line edit that answers
 * input method queries for text with an empty string.
 */
#include "panels/RowEditTextField.h"

#include "editor/EditorTheme.h"
#include "panels/MustacheHighlight.h"
#include "panels/UlvoTextField.h"

#include <QEvent>
#include <QTextDocument>
#include <QtMath>

namespace ulvo {

RowEditTextField::RowEditTextField(const QList<OptionFlag> &flags, QWidget *parent)
    : FieldEditorView(parent), m_flags(flags)
{
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    document()->setDocumentMargin(0);
    setViewportMargins(2, verticalInset, 2, verticalInset);
    setSelectionFillerDrawing(false);
    setAutoIndent(false);
    // Tab belongs to the table, which moves the edit to the next cell.
    setSupportsTabToNextKeyView(false);
    setEnableAutoComplete(false);
    setAutoPair(false);
    updateVariableFormat();
}

void RowEditTextField::setText(const QString &text)
{
    setPlainText(text);
    // setPlainText() leaves the caret at the start, so it is moved behind the last character.
    moveCursor(QTextCursor::End);
}

void RowEditTextField::setCompletionSources(QList<std::shared_ptr<AutoCompleteDataSource>> sources)
{
    setAutoCompleteDataSources(std::move(sources));
    setEnableAutoComplete(true);
    setAutoPair(true);
}

void RowEditTextField::updateVariableFormat()
{
    if (!OptionFlag::has(m_flags, OptionFlag::variable))
        return;
    QTextCharFormat variable = MustacheHighlight::tokenFormat(font());
    variable.setProperty(EditorTheme::MustacheProperty, true);
    setVariableFormat(variable);
}

void RowEditTextField::changeEvent(QEvent *event)
{
    FieldEditorView::changeEvent(event);
    // The pills are measured in the cell's font, which the table sets after making the field.
    if (event->type() == QEvent::FontChange)
        updateVariableFormat();
}

int RowEditTextField::rowHeight(const QString &text, const QFont &font, qreal width, int minimum)
{
    QTextDocument document;
    document.setDefaultFont(font);
    document.setDocumentMargin(0);
    QTextOption option = document.defaultTextOption();
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    document.setDefaultTextOption(option);
    document.setTextWidth(qMax<qreal>(1, width));
    document.setPlainText(text);
    // Rounding up keeps a fractional last line whole: a text 33.6 high gives 34 + 14 = 48, and a
    // minimum of 60 would win over that.
    return qMax(minimum, qCeil(document.size().height()) + 2 * verticalInset);
}

void RowEditTextField::focusInEvent(QFocusEvent *event)
{
    FieldEditorView::focusInEvent(event);
    moveCursor(QTextCursor::End);
}

SecureRowEditTextField::SecureRowEditTextField(QWidget *parent) : QLineEdit(parent)
{
    setEchoMode(QLineEdit::Password);
    setFrame(false);
}

QVariant SecureRowEditTextField::inputMethodQuery(Qt::InputMethodQuery query) const
{
    if (UlvoTextField::isTextQuery(query))
        return QString();
    return QLineEdit::inputMethodQuery(query);
}

void SecureRowEditTextField::focusInEvent(QFocusEvent *event)
{
    QLineEdit::focusInEvent(event);
    // QLineEdit selects everything when Tab brings the focus, and the next key would then replace
    // the whole value.
    deselect();
    end(false);
}

} // namespace ulvo
