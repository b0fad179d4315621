/*
 * Shows a Document node as an options grid over an editor, and moves text between that editor and
 * the node's DocumentProperty. inspect() loads the value and notes its run revision; edits come
 * back through ManagedEditorStore into storeDocument(), which passes that revision along with the
 * write. When a run has moved the property on, m_unstored is set and the bar leads to reload() or
 * keepEdits(), which both adopt the current revision. The property is held weakly, so code that
 * needs it locks it first and returns when it is gone.
 */
#include "nodes/data/ui/DocumentNodeProperties.h"

#include "editor/ui/EditorManager.h"
#include "editor/ui/EditorView.h"
#include "editor/ui/ManagedEditorToolbar.h"
#include "graph/Notifications.h"
#include "graph/Project.h"
#include "nodes/data/DocumentNode.h"
#include "nodes/data/ui/RunResultWatcher.h"
#include "panels/PaneMemory.h"
#include "records/GlobalSettings.h"

#include <QSplitter>
#include <QVBoxLayout>

namespace ulvo {

namespace {

constexpr int gridHeight = 190;

bool globalSetting(QLatin1String key)
{
    return GlobalSettings::shared().options()->boolValue(key);
}

} // namespace

DocumentNodeProperties::DocumentNodeProperties(QWidget *parent) : InspectableController(parent)
{
    m_split = new QSplitter(Qt::Vertical);
    m_split->setObjectName(QStringLiteral("split"));
    m_split->setHandleWidth(1);
    m_grid = new DocumentNodeGridProperties;
    m_grid->setFixedHeight(gridHeight);
    m_editorPane = new QWidget;
    m_editorPane->setObjectName(QStringLiteral("editorPane"));
    auto *paneLayout = new QVBoxLayout(m_editorPane);
    paneLayout->setContentsMargins(0, 0, 0, 0);
    paneLayout->setSpacing(0);
    m_runResultBar = new RunResultBar(QStringLiteral("document"));
    paneLayout->addWidget(m_runResultBar);
    m_split->addWidget(m_grid);
    m_split->addWidget(m_editorPane);
    // Index 1 is the editor pane, added second, so a drag cannot shrink it to nothing. The grid at
    // index 0 keeps the splitter's default.
    m_split->setCollapsible(1, false);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_split);

    // Stores go through m_grid->write(), so the grid's signals are passed on as the panel's own;
    // whoever listens to the panel need not know the grid.
    connect(m_grid, &InspectableController::documentEdited, this,
            &InspectableController::documentEdited);
    connect(m_grid, &InspectableController::documentationRequested, this,
            &InspectableController::documentationRequested);
    connect(m_split, &QSplitter::splitterMoved, this, &DocumentNodeProperties::dividerMoved);
    connect(m_runResultBar, &RunResultBar::loadRunResult, this, &DocumentNodeProperties::reload);
    connect(m_runResultBar, &RunResultBar::keepEdits, this, &DocumentNodeProperties::keepEdits);
    connect(&Notifications::shared(), &Notifications::globalSettingChanged, this,
            &DocumentNodeProperties::globalSettingDidChange);
}

DocumentNodeProperties::~DocumentNodeProperties() = default;

void DocumentNodeProperties::inspect(const std::shared_ptr<Inspectable> &object,
                                     const std::shared_ptr<Project> &project)
{
    const auto node = std::dynamic_pointer_cast<DocumentNode>(object);
    if (!node)
        return;
    m_node = node;
    m_grid->inspect(object, project);
    const std::shared_ptr<DocumentProperty> property = node->documentProperty();
    m_property = property;
    m_watcher = new RunResultWatcher(property, this);
    connect(m_watcher, &RunResultWatcher::propertyWritten, this,
            &DocumentNodeProperties::propertyWritten);

    // The value shown next is the current one, so the stale mark is cleared and its revision
    // noted. Later stores are checked against this number.
    property->setStale(false);
    m_loadedRevision = property->runRevision();
    const DocumentPropertyWrapper wrapper = property->value();
    buildEditor(wrapper.document);

    PaneMemory::restoreSplit(m_split, node->id());
    // The grid starts hidden when editors open maximized, unless the user has dragged this node's
    // divider before; dividerMoved() sets that mark.
    if (globalSetting(globaloptions::kEditorAlwaysOpenMaximized) &&
        !wrapper.options->boolValue(DocumentPropertyWrapper::hasBeenResizedKey))
        m_grid->hide();
}

EditorToolbarOptions DocumentNodeProperties::toolbarOptions() const
{
    EditorToolbarOptions options;
    options.options.append(EditorToolbarOption::expand);
    options.allowAdditionalLanguages = globalSetting(globaloptions::kEditorEnableAdditionalFormats);
    return options;
}

void DocumentNodeProperties::buildEditor(const Document &document)
{
    // The editor offers its languages as they were when it was made: a change of that setting
    // makes a new one over the same document.
    if (m_editor) {
        // The new editor starts from what this one shows, and is stored by the caller.
        m_editorStore->dropPending();
        // The old editor is hidden at once but deleted only from the event loop, so a call still
        // running inside it can finish.
        m_editor->hide();
        m_editor->deleteLater();
    }
    m_editor = new ManagedEditorController(toolbarOptions(), true);
    m_editor->setObjectName(QStringLiteral("documentEditorController"));
    m_editor->setMinimumHeight(140);
    m_editor->editorManager()->setShouldIndent(globalSetting(globaloptions::kIndentWrappedLines));
    static_cast<QVBoxLayout *>(m_editorPane->layout())->addWidget(m_editor, 1);

    // The store calls back with each edited document, and storeDocument() decides whether it
    // reaches the node.
    m_editorStore =
        new ManagedEditorStore(m_editor, [this](const Document &edited) { storeDocument(edited); });
    m_editorStore->load(document);
    m_caretMoved = false;

    connect(m_editor, &ManagedEditorController::expandOrCollapseEditorPane, this,
            &DocumentNodeProperties::expandOrCollapseEditorPane);
    // Connected after load(), so filling the new editor does not count as a caret move by the
    // user.
    connect(m_editor->textView(), &QPlainTextEdit::cursorPositionChanged, this,
            [this] { m_caretMoved = true; });
    applyCompletionSources();
}

void DocumentNodeProperties::storeDocument(const Document &edited)
{
    const std::shared_ptr<DocumentProperty> property = m_property.lock();
    if (!property)
        return;
    Document document = edited;
    if (const auto node = m_node.lock())
        document.createdBy = node->displayName();
    // Content equal to the stored one is not written. If edits were being held back, keepEdits()
    // clears the bar; it resets m_unstored before it flushes, so a flush that comes back here does
    // not call it again.
    if (ManagedEditorStore::sameContent(document, property->value().document)) {
        // Typed back to what is stored: nothing is left to lose.
        if (m_unstored)
            keepEdits();
        return;
    }
    // The write starts from the property's present value and replaces only the document, so the
    // options in the wrapper are kept.
    const bool stored = m_grid->write(m_property, [&](DocumentProperty &target) {
        DocumentPropertyWrapper wrapper = target.value();
        wrapper.document = document;
        return target.storeEdited(std::move(wrapper), m_loadedRevision);
    });
    // A write can also return false for other reasons, so the bar appears only when the revision
    // differs. Loaded at revision 3 with the property now at 4, the edit stays in the editor and
    // m_unstored is set.
    if (!stored && property->runRevision() != m_loadedRevision) {
        m_unstored = true;
        m_runResultBar->show();
    }
}

// Stores the start of the selection, or the caret itself when nothing is selected. With 5 to 12
// selected, 5 goes to textOffset() and the result is kept as text. Without a move since the last
// load or store it returns early, and an equal position is reported as no change.
void DocumentNodeProperties::storeCaret()
{
    const std::shared_ptr<DocumentProperty> property = m_property.lock();
    if (!m_caretMoved || !m_editor || !property)
        return;
    EditorView *view = m_editor->textView();
    const QString position = QString::number(view->textOffset(view->textCursor().selectionStart()));
    const std::weak_ptr<OptionHolder> options = property->value().options;
    m_grid->write(options, [&position](OptionHolder &holder) {
        if (holder.stringValue(DocumentPropertyWrapper::cursorPositionKey) == position)
            return false;
        holder.setString(position, DocumentPropertyWrapper::cursorPositionKey);
        return true;
    });
    m_caretMoved = false;
}

// Called before anything has been inspected, this does nothing: the store pointer is still null,
// and storeCaret() makes its own checks.
void DocumentNodeProperties::commitEdits()
{
    if (m_editorStore)
        m_editorStore->flush();
    storeCaret();
}

// Throws away what the editor shows in favour of the property's value. Revision and flags are set
// before load(), so a store set off by the loading would already be compared with the new
// revision.
void DocumentNodeProperties::reload()
{
    const std::shared_ptr<DocumentProperty> property = m_property.lock();
    if (!property || !m_editor)
        return;
    property->setStale(false);
    m_loadedRevision = property->runRevision();
    m_unstored = false;
    m_runResultBar->hide();
    m_editorStore->load(property->value().document);
    // Replacing the text can move the caret, and the editor is connected by now, so the mark is
    // cleared after load().
    m_caretMoved = false;
}

// Handles a value written by someone else. Without the stale mark it returns at once, which makes
// it cheap to call on every showing as well as from the watcher.
void DocumentNodeProperties::propertyWritten()
{
    const std::shared_ptr<DocumentProperty> property = m_property.lock();
    if (!property || !property->isStale())
        return;
    // Edits a run's write refused, or typing not stored yet, stay on screen until the user says
    // what to do with them.
    if (m_editorStore && m_editorStore->isPending()) {
        // The delayed store is dropped so that it cannot fire while the user has yet to choose.
        // The text itself stays in the editor.
        m_editorStore->dropPending();
        m_unstored = true;
    }
    if (m_unstored)
        m_runResultBar->show();
    else
        reload();
}

// Lets the user's edits win over the run's result. The current revision must be adopted before the
// flush: with 3 still noted against the property's 4, the store would be refused again and the bar
// would come back.
void DocumentNodeProperties::keepEdits()
{
    const std::shared_ptr<DocumentProperty> property = m_property.lock();
    if (!property)
        return;
    property->setStale(false);
    m_loadedRevision = property->runRevision();
    m_unstored = false;
    m_runResultBar->hide();
    if (m_editorStore)
        m_editorStore->flush();
}

void DocumentNodeProperties::dividerMoved()
{
    const auto node = m_node.lock();
    const std::shared_ptr<DocumentProperty> property = m_property.lock();
    if (!node || !property)
        return;
    PaneMemory::rememberSplit(m_split, node->id());
    const std::weak_ptr<OptionHolder> options = property->value().options;
    // The position is saved on every move, but this mark needs writing just once; later moves
    // return false and leave the options unchanged.
    m_grid->write(options, [](OptionHolder &holder) {
        if (holder.boolValue(DocumentPropertyWrapper::hasBeenResizedKey))
            return false;
        holder.setString(QStringLiteral("1"), DocumentPropertyWrapper::hasBeenResizedKey);
        return true;
    });
}

void DocumentNodeProperties::expandOrCollapseEditorPane()
{
    // isHidden() reports whether the grid itself was hidden, whereas isVisible() is also false
    // while a parent is not shown. The toggle therefore works before the panel is on screen.
    m_grid->setVisible(m_grid->isHidden());
}

void DocumentNodeProperties::globalSettingDidChange(const QString &key)
{
    if (!m_editor || !m_property.lock())
        return;
    if (key == globaloptions::kEditorEnableAdditionalFormats) {
        // Taken before buildEditor(), which replaces m_editor. It is the editor's text and not the
        // property's, so typing not yet stored survives the change.
        Document document = m_editor->currentDocument();
        buildEditor(document);
        // The language goes back to Text whichever way the setting changed. Editor and toolbar are
        // set separately to keep them in step, and the flush passes the result on without waiting
        // for a pause.
        m_editor->setLanguage(DocumentLang::Text);
        m_editor->toolbar()->selectLanguage(DocumentLang::Text);
        m_editorStore->flush();
    } else if (key == globaloptions::kIndentWrappedLines) {
        m_editor->editorManager()->setShouldIndent(
            globalSetting(globaloptions::kIndentWrappedLines));
        m_editor->editorManager()->requestFullHighlight();
    }
    // The editor follows the font size, the theme and brace marks by itself.
}

void DocumentNodeProperties::showEvent(QShowEvent *event)
{
    InspectableController::showEvent(event);
    // A newer value is loaded before the caret is put back, since loading replaces the text the
    // position refers to.
    propertyWritten();
    const std::shared_ptr<DocumentProperty> property = m_property.lock();
    if (m_preheated && property && m_editor) {
        const auto position =
            int(property->value().options->intValue(DocumentPropertyWrapper::cursorPositionKey));
        // Putting the caret back is no move of the user's.
        const bool moved = m_caretMoved;
        m_editor->textView()->restoreCursor(position, true);
        m_caretMoved = moved;
    }
    // The first showing only sets this mark, so the caret is restored from the second one on.
    m_preheated = true;
}

} // namespace ulvo
