/*
 * Implements a line edit whose value carries flags, and which hands its editing to a child code
 * editor while template variables are enabled. Focus or a click leads to beginEditing(), which
 * copies the text into the child; each change is copied back with setText() and announced as
 * textEdited, and endEditing() hides the child and emits editingFinished. m_editing tells which of
 * the two widgets owns the edit, and m_leaving silences the focus handlers while the focus is
 * moved on purpose. Secure fields stay with plain QLineEdit editing, with a mask, a Show button
 * and blocked copying.
 */
#include "panels/UlvoTextField.h"

#include "editor/EditorTheme.h"
#include "editor/ui/FieldEditorView.h"
#include "editor/ui/Popover.h"
#include "panels/InspectableController.h"
#include "panels/ManagedEditorStore.h"
#include "panels/MustacheHighlight.h"
#include "panels/UlvoTextFieldPropertyController.h"
#include "platform/theme/NamedColors.h"
#include "platform/theme/NamedImages.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScopedValueRollback>
#include <QToolButton>

namespace ulvo {

namespace {

constexpr int flagButtonWidth = 40;
// updateCell() adds this width to the right text margin and placeFlagButton() gives it to the
// button, so text and button stay in step.
constexpr int revealButtonWidth = 44;
// QLineEdit draws its text this far in from its text margins.
constexpr int lineEditTextInset = 2;
// The height of the text line that the field editor takes.
constexpr int textLineHeight = 20;

// Adding is skipped when the flag is present and removing takes out every copy, so repeated calls
// with the same value leave the list unchanged.
void setFlag(QList<OptionFlag> &flags, OptionFlag flag, bool on)
{
    if (on) {
        if (!flags.contains(flag))
            flags.append(flag);
    } else {
        flags.removeAll(flag);
    }
}

} // namespace

UlvoTextField::UlvoTextField(const QString &optionId, bool isFlagToggleEnabled,
                             UlvoTextFieldAppearance appearance, const QList<OptionFlag> &flags,
                             const QList<OptionFlag> &visibleFlags, QWidget *parent)
    : QLineEdit(parent), m_optionId(optionId), m_flags(flags), m_visibleFlags(visibleFlags),
      m_isFlagToggleEnabled(isFlagToggleEnabled), m_fieldAppearance(appearance)
{
    setObjectName(optionId);
    setFrame(false);
    QPalette palette = this->palette();
    // The field draws its own frame and background (see paintEvent).
    palette.setColor(QPalette::Base, Qt::transparent);
    setPalette(palette);
    setMinimumHeight(26);

    m_flagButton = new QToolButton(this);
    m_flagButton->setObjectName(QStringLiteral("flagButton"));
    m_flagButton->setIcon(QIcon(QPixmap::fromImage(NamedImages::image(QStringLiteral("gear")))));
    m_flagButton->setAutoRaise(true);
    // Keeps the gear out of the Tab chain and stops it from taking the focus itself when clicked.
    m_flagButton->setFocusPolicy(Qt::NoFocus);
    m_flagButton->setCursor(Qt::ArrowCursor);
    m_flagButton->setToolTip(QStringLiteral("Flags"));
    m_flagButton->setVisible(isFlagToggleEnabled);
    connect(m_flagButton, &QToolButton::clicked, this, &UlvoTextField::flagMenu);

    m_revealButton = new QToolButton(this);
    m_revealButton->setObjectName(QStringLiteral("revealButton"));
    m_revealButton->setText(QStringLiteral("Show"));
    m_revealButton->setAutoRaise(true);
    m_revealButton->setFocusPolicy(Qt::NoFocus);
    m_revealButton->setCursor(Qt::ArrowCursor);
    connect(m_revealButton, &QToolButton::clicked, this, [this] { setRevealed(!m_revealed); });

    updateCell();
    placeFlagButton();
    // Text set from outside while the field editor is up (an owner reloading the value).
    connect(this, &QLineEdit::textChanged, this, [this](const QString &text) {
        if (m_editing && m_fieldEditor &&
            !ManagedEditorStore::sameText(m_fieldEditor->text(), text))
            m_fieldEditor->setPlainText(text);
    });
}

// The child outlives an edit and is reused, so it is handed out only while an edit is running.
FieldEditorView *UlvoTextField::fieldEditor() const
{
    return m_editing ? m_fieldEditor.data() : nullptr;
}

void UlvoTextField::setAutoCompleteDataSources(
    QList<std::shared_ptr<AutoCompleteDataSource>> sources)
{
    // From here on the field's own sources win over the panel's, even when the list is empty.
    m_autoCompleteDataSources = std::move(sources);
    if (m_fieldEditor)
        m_fieldEditor->setAutoCompleteDataSources(*m_autoCompleteDataSources);
}

QList<std::shared_ptr<AutoCompleteDataSource>> UlvoTextField::autoCompleteDataSources() const
{
    if (m_autoCompleteDataSources)
        return *m_autoCompleteDataSources;
    // Without sources of its own the field asks the nearest enclosing panel. beginEditing()
    // repeats this for each edit, so a field placed in its panel after construction still finds
    // it.
    for (QWidget *parent = parentWidget(); parent; parent = parent->parentWidget()) {
        if (auto *panel = qobject_cast<InspectableController *>(parent))
            return panel->completionSources();
    }
    return {};
}

bool UlvoTextField::usesFieldEditor() const
{
    return variablesEnabled() && !isReadOnly();
}

// Centres one text line between the margins. A plain 200 by 26 field with a gear has margins 10
// and 50, so the text starts at 10 + 2 = 12 and is 200 - 10 - 50 - 2 = 138 wide; a font 17 high
// gives a height of 21 and a top of 2. A field narrower than its margins gets width 0.
QRect UlvoTextField::textRect() const
{
    const QMargins margins = textMargins();
    const QRect contents = contentsRect();
    const int height = std::max(textLineHeight, fontMetrics().height() + 4);
    return QRect(
        contents.left() + margins.left() + lineEditTextInset,
        contents.top() + (contents.height() - height) / 2,
        std::max(0, contents.width() - margins.left() - margins.right() - lineEditTextInset),
        height);
}

// The child is created and connected on the first edit only. Font, sources, placeholder and text
// are set again each time, since they may have changed between edits.
void UlvoTextField::beginEditing(Qt::FocusReason reason)
{
    if (!m_fieldEditor) {
        auto *editor = new FieldEditorView(this);
        editor->setObjectName(QStringLiteral("fieldEditor"));
        editor->setLineWrapMode(QPlainTextEdit::NoWrap);
        editor->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        editor->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        editor->document()->setDocumentMargin(0);
        editor->setSelectionFillerDrawing(false);
        editor->setAutoIndent(false);
        // Drawn over the field's own background.
        QPalette palette = editor->palette();
        palette.setColor(QPalette::Base, Qt::transparent);
        editor->setPalette(palette);
        editor->viewport()->setPalette(palette);
        editor->installEventFilter(this);
        // Right after the field, so the focus chain goes on from the editor as from the field.
        QWidget::setTabOrder(this, editor);
        // The editor holds a stored text's line breaks as LF: showing it there is no edit.
        connect(editor, &QPlainTextEdit::textChanged, this, [this] {
            if (!m_editing || !m_fieldEditor ||
                ManagedEditorStore::sameText(m_fieldEditor->text(), text()))
                return;
            // setText() raises textChanged, whose handler finds the same text in the editor and
            // stops, so the two do not echo each other. It does not raise textEdited, so that is
            // emitted by hand for owners that store on it.
            setText(m_fieldEditor->text());
            emit textEdited(text());
        });
        // Return reports a finished edit but leaves the editor open, so editingFinished comes once
        // more when the focus leaves.
        connect(editor, &FieldEditorView::returnPressed, this, [this] {
            emit returnPressed();
            emit editingFinished();
        });
        m_fieldEditor = editor;
    }
    FieldEditorView *editor = m_fieldEditor;
    // Set before the focus moves to the editor: focusOutEvent() reads it to tell this handover
    // from the end of an edit.
    m_editing = true;
    editor->setFont(font());
    QTextCharFormat variable = MustacheHighlight::tokenFormat(font());
    variable.setProperty(EditorTheme::MustacheProperty, true);
    editor->setVariableFormat(variable);
    editor->setEnableAutoComplete(true);
    editor->setAutoCompleteDataSources(autoCompleteDataSources());
    editor->setAutoPair(true);
    editor->setPlaceholderText(placeholderText());
    editor->setPlainText(text());
    // The caret starts at the end; the selection made for Tab runs backwards from there and leaves
    // the caret at the start.
    QTextCursor cursor = editor->textCursor();
    cursor.movePosition(QTextCursor::End);
    // Tabbing in selects the whole text, as a line edit does.
    if (reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason)
        cursor.movePosition(QTextCursor::Start, QTextCursor::KeepAnchor);
    editor->setTextCursor(cursor);
    editor->setGeometry(textRect());
    editor->show();
    // The editor is shown first because a hidden widget does not take the focus until it becomes
    // visible.
    editor->setFocus(reason);
    update();
}

void UlvoTextField::endEditing()
{
    if (!m_editing)
        return;
    // Cleared before anything else, so that the setText() below is not pushed back into the editor
    // and the focus loss from hiding it does not start this method again. A second call returns at
    // once.
    m_editing = false;
    if (m_fieldEditor) {
        // Picks up text that has not been copied back yet; owners hear it as textEdited before
        // editingFinished.
        if (!ManagedEditorStore::sameText(m_fieldEditor->text(), text())) {
            setText(m_fieldEditor->text());
            emit textEdited(text());
        }
        m_fieldEditor->hide();
    }
    update();
    emit editingFinished();
}

void UlvoTextField::leaveEditor(bool forward)
{
    // The field takes the focus back first, so that the chain moves on from here.
    m_leaving = true;
    // With m_leaving set, neither this focus change nor the next one starts or ends an edit by
    // itself.
    setFocus(Qt::OtherFocusReason);
    endEditing();
    // The editor is hidden by now, so the chain skips it although it comes right after the field.
    // m_leaving is still set, which keeps QLineEdit from emitting a second editingFinished.
    focusNextPrevChild(forward);
    m_leaving = false;
}

bool UlvoTextField::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_fieldEditor || !m_editing)
        return QLineEdit::eventFilter(watched, event);
    if (event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        // The keypad bit says only where the key sits, so it must not spoil the comparison with
        // plain or shifted Tab.
        const Qt::KeyboardModifiers modifiers = key->modifiers() & ~Qt::KeypadModifier;
        if (key->key() == Qt::Key_Tab && modifiers == Qt::NoModifier) {
            leaveEditor(true);
            return true;
        }
        // Shift+Tab can arrive as Backtab or as Tab with Shift, and both go backwards. Returning
        // true keeps the key from the editor.
        if (key->key() == Qt::Key_Backtab ||
            (key->key() == Qt::Key_Tab && modifiers == Qt::ShiftModifier)) {
            leaveEditor(false);
            return true;
        }
    } else if (event->type() == QEvent::FocusOut) {
        // A popup (completion, context menu), another window, or a click on the field's own
        // margin (the field hands the focus straight back) keeps the edit going.
        const auto reason = static_cast<QFocusEvent *>(event)->reason();
        // Qt has already set the new focus widget when FocusOut arrives, so the last test can
        // recognise a click on the field itself.
        if (reason != Qt::PopupFocusReason && reason != Qt::ActiveWindowFocusReason && !m_leaving &&
            QApplication::focusWidget() != this)
            endEditing();
    }
    return QLineEdit::eventFilter(watched, event);
}

void UlvoTextField::focusInEvent(QFocusEvent *event)
{
    if (m_leaving)
        return;
    // QLineEdit does not see this focus event, so its own cursor does not start behind the editor.
    // During an edit the focus is only passed back, keeping text and caret as they are.
    if (usesFieldEditor()) {
        if (m_editing && m_fieldEditor)
            m_fieldEditor->setFocus(event->reason());
        else
            beginEditing(event->reason());
        return;
    }
    QLineEdit::focusInEvent(event);
}

void UlvoTextField::focusOutEvent(QFocusEvent *event)
{
    // Handing the focus to the field editor is no end of editing.
    if (m_editing || m_leaving)
        return;
    // QLineEdit emits editingFinished from here, which is why the handover above must not reach
    // it.
    QLineEdit::focusOutEvent(event);
}

void UlvoTextField::mousePressEvent(QMouseEvent *event)
{
    if (!usesFieldEditor()) {
        QLineEdit::mousePressEvent(event);
        return;
    }
    // The focus from the click has often started the edit already; this covers a field that had
    // the focus without one.
    if (!m_editing)
        beginEditing(Qt::MouseFocusReason);
    if (m_fieldEditor) {
        // The press went to the field, so its point is mapped into the editor to put the caret
        // where the user clicked, not at the end.
        const QPoint at = m_fieldEditor->viewport()->mapFrom(this, event->position().toPoint());
        m_fieldEditor->setTextCursor(m_fieldEditor->cursorForPosition(at));
    }
}

// The secure flag wins: a field with both flags shows no pills and keeps to the line edit, so a
// secret does not enter the code editor.
bool UlvoTextField::variablesEnabled() const
{
    return OptionFlag::has(m_flags, OptionFlag::variable) && !isSecure();
}

void UlvoTextField::flagMenu()
{
    // Closes a popover that is still open, so that a second click on the gear does not stack two.
    if (m_flagPopover)
        m_flagPopover->close();
    auto *popover = new Popover(new UlvoTextFieldPropertyController(this), QSize(300, 100), this);
    m_flagPopover = popover;
    popover->showRelativeTo(m_flagButton);
}

void UlvoTextField::setRevealed(bool revealed)
{
    // A request to reveal a field that is not secure is ignored, so the state cannot carry over to
    // a later secret.
    m_revealed = revealed && isSecure();
    m_revealButton->setText(m_revealed ? QStringLiteral("Hide") : QStringLiteral("Show"));
    setEchoMode(isSecure() && !m_revealed ? QLineEdit::Password : QLineEdit::Normal);
    update();
}

void UlvoTextField::setSecureEnabled(bool enabled)
{
    setFlag(m_flags, OptionFlag::secure, enabled);
    // Masks the value again, so a field made secure does not start out revealed. updateCell() then
    // ends a running edit before owners hear flagsDidChange.
    m_revealed = false;
    updateCell();
    emit flagsDidChange(this);
    if (m_flagPopover)
        m_flagPopover->close();
}

void UlvoTextField::setMustacheEnabled(bool enabled)
{
    setFlag(m_flags, OptionFlag::variable, enabled);
    // Switching variables off during an edit leaves the child editor without a role, so its text
    // is taken over and the line edit goes on in its place.
    if (m_editing && !usesFieldEditor()) {
        // Back to the line edit's own editing, with the focus.
        m_leaving = true;
        setFocus(Qt::OtherFocusReason);
        endEditing();
        m_leaving = false;
        // m_leaving made focusInEvent() swallow the real event, so QLineEdit is given one
        // directly; without it the line edit would have the focus but not its editing state.
        QFocusEvent focusIn(QEvent::FocusIn, Qt::OtherFocusReason);
        QLineEdit::focusInEvent(&focusIn);
    }
    update();
    setFocus(Qt::OtherFocusReason);
    // A field that had the focus already gets no focus event to start the field editor with.
    if (usesFieldEditor() && !m_editing && hasFocus())
        beginEditing(Qt::OtherFocusReason);
    emit flagsDidChange(this);
    if (m_flagPopover)
        m_flagPopover->close();
}

// Names the queries that would hand out the field's text. Others, such as the cursor rectangle,
// still get an answer, so an input method can place its window.
bool UlvoTextField::isTextQuery(Qt::InputMethodQuery query)
{
    switch (query) {
    case Qt::ImSurroundingText:
    case Qt::ImCurrentSelection:
    case Qt::ImTextBeforeCursor:
    case Qt::ImTextAfterCursor:
        return true;
    default:
        return false;
    }
}

QVariant UlvoTextField::inputMethodQuery(Qt::InputMethodQuery query) const
{
    if (isSecure() && isTextQuery(query))
        return QString();
    return QLineEdit::inputMethodQuery(query);
}

void UlvoTextField::updateCell()
{
    // Leaves room for the buttons: a regular field with a gear gets 50, or 50 + 44 = 94 when
    // secure; without a gear it is 10, or 54 when secure. A table field with a gear gets 30.
    const int rightMargin = (!m_isFlagToggleEnabled                                ? 10
                             : m_fieldAppearance == UlvoTextFieldAppearance::table ? 30
                                                                                   : 50) +
                            (isSecure() ? revealButtonWidth : 0);
    const int xPadding = m_fieldAppearance == UlvoTextFieldAppearance::regular ? 10 : 0;
    setTextMargins(xPadding, 0, rightMargin, 0);
    setEchoMode(isSecure() && !m_revealed ? QLineEdit::Password : QLineEdit::Normal);
    m_revealButton->setText(m_revealed ? QStringLiteral("Hide") : QStringLiteral("Show"));
    m_revealButton->setVisible(isSecure());
    placeFlagButton();
    if (m_editing) {
        // Losing the focus ends the edit; hiding the editor first would hand the focus on.
        if (m_fieldEditor && m_fieldEditor->hasFocus())
            m_fieldEditor->clearFocus();
        // Usually the focus loss above has ended the edit already and this does nothing; it
        // matters when the editor did not have the focus.
        endEditing();
    }
    // Ends plain line editing as well, since QLineEdit emits editingFinished when it loses the
    // focus.
    if (hasFocus())
        clearFocus();
    update();
}

void UlvoTextField::placeFlagButton()
{
    // In a 200 by 26 field the gear takes 160 to 200 at top 1 and Show takes 116 to 160; without a
    // gear Show takes 152 to 196. Hidden buttons are placed too, so they are in position when
    // shown.
    const int height = qMin(this->height(), 24);
    m_flagButton->setGeometry(width() - flagButtonWidth, (this->height() - height) / 2,
                              flagButtonWidth, height);
    const int revealRight = m_isFlagToggleEnabled ? width() - flagButtonWidth : width() - 4;
    m_revealButton->setGeometry(revealRight - revealButtonWidth, (this->height() - height) / 2,
                                revealButtonWidth, height);
}

bool UlvoTextField::event(QEvent *event)
{
    // A secure field shows no tool tip: nothing about its value leaves the mask.
    if (event->type() == QEvent::ToolTip && isSecure())
        return true;
    return QLineEdit::event(event);
}

void UlvoTextField::keyPressEvent(QKeyEvent *event)
{
    if (m_editing && m_fieldEditor) {
        // The editor is this field's child: a key it leaves unused (Ctrl+End, say) comes back up
        // here, and sending it on again would never end.
        if (!m_forwardingKey) {
            // The guard is released on return, so only a key coming back up during this call is
            // stopped.
            const QScopedValueRollback forwarding(m_forwardingKey, true);
            QApplication::sendEvent(m_fieldEditor, event);
        }
        return;
    }
    // A revealed secret is shown, never handed out.
    if (isSecure() && (event->matches(QKeySequence::Copy) || event->matches(QKeySequence::Cut))) {
        // Accepted without reaching QLineEdit, so nothing is copied and the key does not travel on
        // to the parent.
        event->accept();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

void UlvoTextField::contextMenuEvent(QContextMenuEvent *event)
{
    if (isSecure()) {
        // Accepting also keeps a parent widget from opening its own menu for the field.
        event->accept();
        return;
    }
    QLineEdit::contextMenuEvent(event);
}

void UlvoTextField::paintEvent(QPaintEvent *event)
{
    if (m_fieldAppearance == UlvoTextFieldAppearance::regular) {
        // This painter ends with the block, as only one may be active on a widget and QLineEdit
        // opens its own below.
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath frame;
        // Half a pixel inwards puts the one-pixel border on pixel centres, so its straight sides
        // stay sharp.
        frame.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 5, 5);
        painter.fillPath(frame, NamedColors::color(QStringLiteral("controlBackgroundColor")));
        painter.setPen(QPen(NamedColors::color(QStringLiteral("ulvoFieldBorder")), 1));
        painter.drawPath(frame);
    }
    // The field editor draws the text while it is up.
    if (m_editing)
        return;
    // Tokens get their marks; an empty field shows its placeholder.
    if (variablesEnabled() && !text().isEmpty()) {
        QPainter painter(this);
        const QMargins margins = textMargins();
        // Starts at the same left edge as textRect(), so the text does not jump sideways when the
        // field editor takes over.
        const QRectF textRect =
            QRectF(contentsRect())
                .adjusted(margins.left() + lineEditTextInset, 0, -margins.right(), 0);
        MustacheHighlight::drawLine(painter, text(), font(), palette().color(QPalette::Text),
                                    textRect, true);
        return;
    }
    QLineEdit::paintEvent(event);
}

void UlvoTextField::resizeEvent(QResizeEvent *event)
{
    QLineEdit::resizeEvent(event);
    placeFlagButton();
    if (m_fieldEditor)
        m_fieldEditor->setGeometry(textRect());
}

} // namespace ulvo
