/*
 * Runs an incremental text search in an editor, keeping its place in the editor's own selection.
 * Opening records where the selection starts; typing in the field moves the caret back there and
 * searches forward. Return and the arrow buttons search on from the current selection instead, and
 * since a match becomes the selection, repeated calls walk through the text. The editor is held by
 * a guarded pointer that turns null when it is destroyed, so it is checked before use.
 */
#include "editor/ui/EditorFindBar.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextDocument>
#include <QToolButton>

namespace ulvo {

EditorFindBar::EditorFindBar(QPlainTextEdit *editor, QWidget *parent)
    : QWidget(parent), m_editor(editor), m_field(new QLineEdit(this))
{
    setObjectName(QStringLiteral("findBar"));
    m_field->setObjectName(QStringLiteral("findField"));
    m_field->setPlaceholderText(QStringLiteral("Find"));
    m_field->setClearButtonEnabled(true);
    // The field has the focus while typing, so its Return and Escape keys are caught through this
    // filter.
    m_field->installEventFilter(this);
    auto *previous = new QToolButton(this);
    previous->setArrowType(Qt::UpArrow);
    previous->setAutoRaise(true);
    auto *next = new QToolButton(this);
    next->setArrowType(Qt::DownArrow);
    next->setAutoRaise(true);
    auto *done = new QToolButton(this);
    done->setText(QStringLiteral("Done"));
    done->setAutoRaise(true);

    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(10, 4, 10, 4);
    layout->addWidget(m_field, 1);
    layout->addWidget(previous);
    layout->addWidget(next);
    layout->addWidget(done);

    // textEdited fires for the user's typing but not for setText(), so open() can fill the field
    // without starting a search.
    connect(m_field, &QLineEdit::textEdited, this, &EditorFindBar::searchFromStart);
    connect(previous, &QToolButton::clicked, this, [this] { find(true); });
    connect(next, &QToolButton::clicked, this, [this] { find(false); });
    connect(done, &QToolButton::clicked, this, [this] {
        hide();
        if (m_editor)
            m_editor->setFocus();
    });
    hide();
}

void EditorFindBar::open()
{
    if (!m_editor)
        return;
    const QString selected = m_editor->textCursor().selectedText();
    // QTextCursor reports block breaks as U+2029. A selection over several lines leaves the
    // previous search text in place.
    if (!selected.isEmpty() && !selected.contains(QChar::ParagraphSeparator))
        m_field->setText(selected);
    m_searchStart = m_editor->textCursor().selectionStart();
    show();
    m_field->setFocus();
    m_field->selectAll();
}

bool EditorFindBar::find(bool backward)
{
    const QString wanted = m_field->text();
    if (!m_editor || wanted.isEmpty())
        return false;
    QTextDocument *document = m_editor->document();
    const QTextDocument::FindFlags flags =
        backward ? QTextDocument::FindBackward : QTextDocument::FindFlags();
    // A forward search starts at the selection's end and a backward one at its start, so the
    // current match is passed over.
    QTextCursor found = document->find(wanted, m_editor->textCursor(), flags);
    if (found.isNull()) {
        // A new cursor stands at position 0. A lone match is found again by the wrap and still
        // counts as found.
        QTextCursor wrapped(document);
        if (backward)
            wrapped.movePosition(QTextCursor::End);
        found = document->find(wanted, wrapped, flags);
    }
    if (found.isNull())
        return false;
    m_editor->setTextCursor(found);
    m_editor->ensureCursorVisible();
    return true;
}

void EditorFindBar::searchFromStart()
{
    if (!m_editor)
        return;
    // Typing searches again from where the search began, so the match grows with the word.
    QTextCursor start = m_editor->textCursor();
    // The text may have shrunk since open(): with 10 characters left, characterCount() is 11 and a
    // start of 40 becomes 10.
    start.setPosition(std::min(m_searchStart, m_editor->document()->characterCount() - 1));
    m_editor->setTextCursor(start);
    find(false);
}

bool EditorFindBar::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_field && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            find(key->modifiers() & Qt::ShiftModifier);
            return true;
        }
        if (key->key() == Qt::Key_Escape) {
            hide();
            if (m_editor)
                m_editor->setFocus();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace ulvo
