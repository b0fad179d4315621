/*
 * Puts a note's text in an editor, stores it again when it changes, and opens links that are
 * clicked in it. Text flows from the property into the editor once, in inspect, and from then on
 * back through saveNote to the property. Mouse events of the editor's viewport pass through
 * eventFilter, which turns a left press and release into a click, asks linkAt for the link there
 * and hands it to followLink. The node and project are held weakly, and canWrite checks that they
 * still belong together.
 */
#include "nodes/transform/ui/LabelNodeProperties.h"

#include "editor/ui/AutoHeightEditorView.h"
#include "editor/ui/EditorManager.h"
#include "editor/ui/ManagedEditorToolbar.h"
#include "graph/Project.h"
#include "nodes/transform/LabelNode.h"
#include "panels/LineSeparator.h"
#include "platform/markdown/LinkPolicy.h"

#include <QApplication>
#include <QDesktopServices>
#include <QMouseEvent>
#include <QRegularExpression>
#include <QTextBlock>
#include <QUrl>
#include <QVBoxLayout>

namespace ulvo {

namespace {

constexpr int noteMinHeight = 200;
constexpr int toolbarHeight = 40;

EditorToolbarOptions noteToolbarOptions()
{
    EditorToolbarOptions options =
        EditorToolbarOptions::forLanguage(QStringLiteral("LABEL"), DocumentLang::Text);
    options.shouldDrawTopSeparator = true;
    return options;
}

// A URL as people write one in a note: a scheme, a colon and no white space; punctuation that
// ends a sentence is not part of it.
const QRegularExpression &linkPattern()
{
    // The last character class cuts closing punctuation: in "see note:abc." the match is
    // "note:abc". At least one character must follow the colon directly, so "Note: text" holds no
    // link.
    static const QRegularExpression pattern(
        QStringLiteral("[A-Za-z][A-Za-z0-9+.\\-]*:[^\\s<>\"]*[^\\s<>\".,;:!?')\\]]"));
    return pattern;
}

} // namespace

LabelNodeProperties::~LabelNodeProperties() = default;

void LabelNodeProperties::inspect(const std::shared_ptr<Inspectable> &object,
                                  const std::shared_ptr<Project> &project)
{
    const auto node = std::dynamic_pointer_cast<LabelNode>(object);
    const std::shared_ptr<NoteNodeProperty> property = node ? node->noteProperty() : nullptr;
    if (!property)
        return;
    setWindowTitle(QStringLiteral("Note"));
    m_node = node;
    m_project = project;
    m_property = property;

    m_editor = makeNoteEditor(property->value().note.body);
    m_toolbar = new ManagedEditorToolbar(noteToolbarOptions());
    m_toolbar->setFixedHeight(toolbarHeight);

    auto *section = new QWidget;
    section->setObjectName(QStringLiteral("noteSection"));
    // As tall as the note's text needs, not as the pane.
    section->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto *layout = new QVBoxLayout(section);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_toolbar);
    layout->addWidget(m_editor);
    layout->addWidget(new LineSeparator);
    stack()->addWidget(section);
    if (m_editorManager)
        m_editorManager->requestFullHighlight();
}

AutoHeightEditorView *LabelNodeProperties::makeNoteEditor(const QString &text)
{
    AutoHeightEditorView *editor = AutoHeightEditorView::makeEditorView();
    editor->setObjectName(QStringLiteral("noteEditor"));
    editor->setMinHeight(noteMinHeight);
    editor->setFrameShape(QFrame::NoFrame);
    editor->document()->setDocumentMargin(10);
    editor->setPlainText(text);
    editor->setHeightConstraint(true);
    editor->setAutoIndent(false);
    editor->setEnableAutoComplete(false);
    // A scroll area receives its mouse events on the viewport, so a filter on the editor itself
    // would miss the clicks.
    editor->viewport()->installEventFilter(this);

    m_editorManager = new EditorManager(DocumentLang::Text, editor);
    m_editorManager->setAutoCompleteEnabled(false);
    m_editorManager->setShouldIndent(false);

    // Connected once the stored text is in, so showing the note writes nothing back.
    connect(editor, &QPlainTextEdit::textChanged, this, &LabelNodeProperties::saveNote);
    return editor;
}

void LabelNodeProperties::saveNote()
{
    if (!m_editor || !m_editorManager)
        return;
    Document note(DocumentLang::Text, m_editor->text(), StringEncoding::utf8);
    note.lastEditPosition = m_editor->textOffset(m_editor->textCursor().selectionStart());
    write(m_property, [&note](NoteNodeProperty &property) {
        // Only the note is replaced in the copy; an equal note is not set again, so a change
        // signal that leaves it as it was stores nothing.
        LabelNodePropertyWrapper wrapper = property.value();
        if (wrapper.note == note)
            return false;
        wrapper.note = std::move(note);
        property.setValue(std::move(wrapper));
        return true;
    });
    m_editor->updateHeight();
}

bool LabelNodeProperties::canWrite()
{
    // The undo stack may keep a removed node alive: a note no longer in its project is not
    // written, and the panel stops showing it.
    const auto node = m_node.lock();
    const auto project = m_project.lock();
    // Pointers are compared, not ids alone: another node now found under the same id does not
    // count as this one.
    const bool shown = node && project && project->node(node->id()) == node;
    if (!shown)
        stackView()->hide();
    return shown;
}

std::optional<QString> LabelNodeProperties::linkAt(int position) const
{
    if (!m_editor)
        return std::nullopt;
    const QTextBlock block = m_editor->document()->findBlock(position);
    if (!block.isValid())
        return std::nullopt;
    // Matches count from the start of the block. With a block at 20 holding "see note:abc.",
    // position 26 is offset 6 and falls in the match from 4 to 12; offset 12, the full stop, is
    // outside because the end is exclusive.
    const int inBlock = position - block.position();
    auto matches = linkPattern().globalMatch(block.text());
    while (matches.hasNext()) {
        const QRegularExpressionMatch match = matches.next();
        if (match.capturedStart() <= inBlock && inBlock < match.capturedEnd())
            return match.captured();
    }
    return std::nullopt;
}

void LabelNodeProperties::followLink(const QString &target)
{
    switch (linkAction(target, LinkSource::outside)) {
    case LinkAction::showDocumentation:
        emit documentationRequested(QUrl(target.trimmed()).path());
        break;
    case LinkAction::openExternally:
        QDesktopServices::openUrl(QUrl(target.trimmed()));
        break;
    // A note's text counts as an outside source, so a link to an example is dropped like an
    // ignored one.
    case LinkAction::openExample:
    case LinkAction::ignore:
        break;
    }
}

bool LabelNodeProperties::eventFilter(QObject *watched, QEvent *event)
{
    const bool press = event->type() == QEvent::MouseButtonPress;
    const bool release = event->type() == QEvent::MouseButtonRelease;
    if (m_editor && watched == m_editor->viewport() && (press || release)) {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        const QPoint at = mouse->position().toPoint();
        // Any other button, pressed or released, cancels a click in progress.
        if (mouse->button() != Qt::LeftButton) {
            m_pressAt.reset();
        } else if (press) {
            m_pressAt = at;
        } else if (m_pressAt) {
            // A click, not a drag that selects text.
            const bool click =
                (at - *m_pressAt).manhattanLength() < QApplication::startDragDistance();
            // A double click arrives as its own event type and sets no press, so the release after
            // it finds none and the link is not followed twice.
            m_pressAt.reset();
            // With a drag distance of 10, a press at (10, 10) released at (12, 13) moves 2 + 3 = 5
            // and is a click. A selection, such as one extended by a Shift click, blocks the link.
            if (click && !m_editor->textCursor().hasSelection()) {
                if (const std::optional<QString> link =
                        linkAt(m_editor->cursorForPosition(at).position()))
                    followLink(*link);
            }
        }
    }
    return BoundGridProperties::eventFilter(watched, event);
}

} // namespace ulvo
