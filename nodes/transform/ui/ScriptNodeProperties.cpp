/*
 * Joins an options pane and a JavaScript editor in one vertical splitter and stores script edits
 * in the inspected node's property. inspect points the panel at a node, restores its divider and
 * loads its script; edits come back through the editor store into storeScript. Both panes write
 * through the grid controller, whose signals this panel passes on. The divider is saved in
 * QSettings under the node's id.
 */
#include "nodes/transform/ui/ScriptNodeProperties.h"

#include "editor/ui/EditorManager.h"
#include "editor/ui/EditorView.h"
#include "editor/ui/ManagedEditorController.h"
#include "nodes/transform/ScriptNode.h"
#include "nodes/transform/ui/ScriptCompletionSource.h"
#include "nodes/transform/ui/ScriptNodeGridProperties.h"
#include "panels/ManagedEditorStore.h"

#include <QSettings>
#include <QSplitter>
#include <QVBoxLayout>

namespace ulvo {

namespace {

constexpr int optionsPaneHeight = 180;

EditorToolbarOptions scriptEditorOptions()
{
    EditorToolbarOptions options =
        EditorToolbarOptions::forLanguage(QStringLiteral("SCRIPT"), DocumentLang::Javascript);
    options.options = {EditorToolbarOption::language, EditorToolbarOption::expand};
    options.enabledFlags = {OptionFlag::variable, OptionFlag::wrap, OptionFlag::autoPair};
    return options;
}

QString splitKey(const QString &nodeId)
{
    return QStringLiteral("scriptNodeSplit/") + nodeId;
}

} // namespace

ScriptNodeProperties::ScriptNodeProperties(QWidget *parent) : InspectableController(parent)
{
    m_split = new QSplitter(Qt::Vertical);
    m_split->setObjectName(QStringLiteral("split"));
    m_split->setHandleWidth(1);
    m_gridController = new ScriptNodeGridProperties;
    m_gridController->setObjectName(QStringLiteral("gridController"));
    m_gridController->setFixedHeight(optionsPaneHeight);
    m_editorController = new ManagedEditorController(scriptEditorOptions(), true);
    m_editorController->setObjectName(QStringLiteral("editorController"));
    m_editorController->setMinimumHeight(140);
    // The store hands edited documents to storeScript, either by itself or when commitEdits
    // flushes it.
    m_editorStore = new ManagedEditorStore(m_editorController,
                                           [this](const Document &edited) { storeScript(edited); });
    m_split->addWidget(m_gridController);
    m_split->addWidget(m_editorController);
    // The options pane may be dragged shut, but the editor may not, so the script stays reachable.
    m_split->setCollapsible(0, true);
    m_split->setCollapsible(1, false);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_split);

    // The host listens to this panel and not to the inner pane, so the pane's signals are
    // forwarded.
    connect(m_gridController, &InspectableController::documentEdited, this,
            &InspectableController::documentEdited);
    connect(m_gridController, &InspectableController::documentationRequested, this,
            &InspectableController::documentationRequested);
    connect(m_editorController, &ManagedEditorController::expandOrCollapseEditorPane, this,
            &ScriptNodeProperties::expandOrCollapseEditorPane);
    connect(m_split, &QSplitter::splitterMoved, this, &ScriptNodeProperties::saveSplit);
}

ScriptNodeProperties::~ScriptNodeProperties() = default;

void ScriptNodeProperties::inspect(const std::shared_ptr<Inspectable> &object,
                                   const std::shared_ptr<Project> &project)
{
    const auto node = std::dynamic_pointer_cast<ScriptNode>(object);
    const std::shared_ptr<ScriptNodeProperty> property = node ? node->scriptProperty() : nullptr;
    if (!property)
        return;
    setWindowTitle(QStringLiteral("Script"));
    m_nodeId = node->id();
    // With nothing saved for this node the byte array is empty, and restoreState leaves the
    // splitter as it is.
    m_split->restoreState(QSettings().value(splitKey(m_nodeId)).toByteArray());
    m_gridController->inspect(object, project);
    // Set before the script is loaded, because storeScript writes to m_property: an edit reported
    // from here on reaches this node.
    m_property = property;
    m_editorStore->load(property->value().script);
    applyCompletionSources();
}

void ScriptNodeProperties::applyCompletionSources()
{
    InspectableController::applyCompletionSources();
    // The converted lists are copies, so this must run again when the node's sources change.
    m_editorController->textView()->setAutoCompleteDataSources(
        scriptCompletionSources(completionSources()));
}

void ScriptNodeProperties::commitEdits()
{
    m_editorStore->flush();
}

void ScriptNodeProperties::storeScript(const Document &edited)
{
    // The script is compared with the property's current value at the time of writing, not with
    // what was loaded, and an equal document leaves the property alone.
    m_gridController->write(m_property, [&edited](ScriptNodeProperty &property) {
        ScriptNodePropertyWrapper wrapper = property.value();
        if (ManagedEditorStore::sameContent(edited, wrapper.script))
            return false;
        wrapper.script = edited;
        property.setValue(std::move(wrapper));
        return true;
    });
}

void ScriptNodeProperties::expandOrCollapseEditorPane()
{
    // isHidden tells whether the pane itself was hidden. isVisible would also be false while the
    // whole panel is off screen, and the toggle would then go wrong.
    m_gridController->setVisible(m_gridController->isHidden());
}

void ScriptNodeProperties::saveSplit()
{
    // The id is empty until inspect has accepted a Script node; without this test the divider
    // would be saved under a key that belongs to no node.
    if (!m_nodeId.isEmpty())
        QSettings().setValue(splitKey(m_nodeId), m_split->saveState());
}

} // namespace ulvo
