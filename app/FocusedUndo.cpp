/*
 * Keeps one pair of actions pointed at whichever undo history the window's focus selects. target()
 * picks the widget, or the window itself as the sign for the document's stack; update() sets the
 * actions' state and text from it, and perform() resolves it again when an action is triggered.
 * follow() moves the signal connections to the new target, so that update() runs again when its
 * history changes. The stack's own signals stay connected throughout.
 */
#include "app/FocusedUndo.h"

#include <QAbstractSpinBox>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QUndoStack>

namespace ulvo {

namespace {

// The text history behind a plain or rich text edit; null for other widgets.
QTextDocument *textDocument(QWidget *widget)
{
    // An edit that is read-only or keeps no history counts as none, so target() goes on to look
    // for a document pane around it.
    if (auto *plain = qobject_cast<QPlainTextEdit *>(widget))
        return plain->isReadOnly() || !plain->isUndoRedoEnabled() ? nullptr : plain->document();
    if (auto *rich = qobject_cast<QTextEdit *>(widget))
        return rich->isReadOnly() || !rich->isUndoRedoEnabled() ? nullptr : rich->document();
    return nullptr;
}

} // namespace

FocusedUndo::FocusedUndo(QWidget *window, const QList<QWidget *> &documentPanes,
                         QUndoStack *undoStack)
    : QObject(window), m_window(window), m_undoStack(undoStack),
      m_undo(new QAction(tr("Undo"), this)), m_redo(new QAction(tr("Redo"), this))
{
    for (QWidget *pane : documentPanes)
        m_documentPanes.append(pane);
    m_undo->setObjectName(QStringLiteral("undoMenuItem"));
    m_undo->setShortcut(QKeySequence::Undo);
    m_redo->setObjectName(QStringLiteral("redoMenuItem"));
    m_redo->setShortcut(QKeySequence::Redo);
    connect(m_undo, &QAction::triggered, this, [this] { perform(false); });
    connect(m_redo, &QAction::triggered, this, [this] { perform(true); });
    connect(qApp, &QApplication::focusChanged, this, &FocusedUndo::update);
    if (m_undoStack) {
        // Two loops, since the list of member pointers needs one type: the can… signals carry a
        // bool, the text signals a QString. update() takes neither and reads the stack again.
        for (auto changed : {&QUndoStack::canUndoChanged, &QUndoStack::canRedoChanged})
            connect(m_undoStack, changed, this, &FocusedUndo::update);
        for (auto changed : {&QUndoStack::undoTextChanged, &QUndoStack::redoTextChanged})
            connect(m_undoStack, changed, this, &FocusedUndo::update);
    }
    update();
}

QWidget *FocusedUndo::target() const
{
    if (!m_window)
        return nullptr;
    // The window's own focus widget, not the application's: it is remembered while another window
    // is active, so the actions keep their meaning then.
    QWidget *focus = m_window->focusWidget();
    // Nothing focused (after a click on the toolbar's Run, say): the document is what changed.
    if (!focus)
        return m_window;
    // Editable combo boxes and spin boxes keep the focus themselves and type into a line edit.
    if (auto *combo = qobject_cast<QComboBox *>(focus); combo && combo->lineEdit())
        focus = combo->lineEdit();
    else if (qobject_cast<QAbstractSpinBox *>(focus))
        focus = focus->findChild<QLineEdit *>();
    if (qobject_cast<QLineEdit *>(focus) || textDocument(focus))
        return focus;
    // A read-only text view (the output) has no history; its pane edits nothing either.
    for (const QPointer<QWidget> &pane : m_documentPanes) {
        // focus can be null by now: a spin box without a line edit inside leaves nothing.
        if (focus && pane && (focus == pane || pane->isAncestorOf(focus)))
            return m_window;
    }
    return nullptr;
}

void FocusedUndo::update()
{
    QWidget *focused = target();
    // Reconnects on a change of target alone; update() also runs on each text change of a line
    // edit, where the connections can stay.
    if (focused != m_followed)
        follow(focused);
    bool canUndo = false;
    bool canRedo = false;
    QString undoText = tr("Undo");
    QString redoText = tr("Redo");
    if (auto *line = qobject_cast<QLineEdit *>(focused)) {
        canUndo = !line->isReadOnly() && line->isUndoAvailable();
        canRedo = !line->isReadOnly() && line->isRedoAvailable();
    } else if (QTextDocument *text = textDocument(focused)) {
        canUndo = text->isUndoAvailable();
        canRedo = text->isRedoAvailable();
    } else if (undoesDocument(focused) && m_undoStack) {
        canUndo = m_undoStack->canUndo();
        canRedo = m_undoStack->canRedo();
        // The document's stack names what it would undo, as "Undo Remove Selection".
        if (canUndo && !m_undoStack->undoText().isEmpty())
            undoText = tr("Undo %1").arg(m_undoStack->undoText());
        if (canRedo && !m_undoStack->redoText().isEmpty())
            redoText = tr("Redo %1").arg(m_undoStack->redoText());
    }
    m_undo->setEnabled(canUndo);
    m_undo->setText(undoText);
    m_redo->setEnabled(canRedo);
    m_redo->setText(redoText);
}

void FocusedUndo::perform(bool redo)
{
    // Asked again rather than taken from m_followed, and the branches check again what they need,
    // since the state update() last showed may be out of date.
    QWidget *focused = target();
    if (auto *line = qobject_cast<QLineEdit *>(focused)) {
        if (!line->isReadOnly())
            redo ? line->redo() : line->undo();
    } else if (textDocument(focused)) {
        // Through the widget, so that the caret follows the change into view.
        if (auto *plain = qobject_cast<QPlainTextEdit *>(focused))
            redo ? plain->redo() : plain->undo();
        else if (auto *rich = qobject_cast<QTextEdit *>(focused))
            redo ? rich->redo() : rich->undo();
    } else if (undoesDocument(focused) && m_undoStack) {
        redo ? m_undoStack->redo() : m_undoStack->undo();
    }
    update();
}

void FocusedUndo::follow(QWidget *target)
{
    for (const auto &connection : std::as_const(m_targetConnections))
        disconnect(connection);
    m_targetConnections.clear();
    m_followed = target;
    // QLineEdit has no signal for its undo history, so textChanged stands in. The text edits
    // announce undo and redo separately. The window and null get no connection: the constructor
    // has already connected the stack.
    if (auto *line = qobject_cast<QLineEdit *>(target)) {
        m_targetConnections << connect(line, &QLineEdit::textChanged, this, &FocusedUndo::update);
    } else if (auto *plain = qobject_cast<QPlainTextEdit *>(target)) {
        m_targetConnections << connect(plain, &QPlainTextEdit::undoAvailable, this,
                                       &FocusedUndo::update)
                            << connect(plain, &QPlainTextEdit::redoAvailable, this,
                                       &FocusedUndo::update);
    } else if (auto *rich = qobject_cast<QTextEdit *>(target)) {
        m_targetConnections << connect(rich, &QTextEdit::undoAvailable, this, &FocusedUndo::update)
                            << connect(rich, &QTextEdit::redoAvailable, this, &FocusedUndo::update);
    }
}

} // namespace ulvo
