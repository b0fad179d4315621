/*
 * Joins an options pane and a script editor in one panel and carries their edits outward. Text
 * from the editor passes through m_conditionStore, whose callback calls the concrete panel's
 * storeExitCondition(); the options pane's signals are passed on as the panel's own. m_nodeId says
 * whose divider position is in use, so a drag is remembered only after showNode() has named a
 * node.
 */
#include "nodes/live/ui/ExitConditionPanel.h"

#include "graph/Notifications.h"
#include "panels/PaneMemory.h"
#include "records/GlobalSettings.h"

#include <QSplitter>
#include <QVBoxLayout>

namespace ulvo {

namespace {

constexpr int editorMinimumHeight = 140;

} // namespace

ExitConditionPanel::ExitConditionPanel(InspectableController *optionsPane, int optionsPaneHeight,
                                       std::shared_ptr<AutoCompleteDataSource> sessionFunctions,
                                       QWidget *parent)
    : InspectableController(parent), m_optionsPane(optionsPane),
      m_sessionFunctions(std::move(sessionFunctions))
{
    m_split = new QSplitter(Qt::Vertical);
    m_split->setObjectName(QStringLiteral("split"));
    m_split->setHandleWidth(1);
    optionsPane->setObjectName(QStringLiteral("gridController"));
    optionsPane->setFixedHeight(optionsPaneHeight);
    m_editorController = new ExitConditionEditor;
    m_editorController->setObjectName(QStringLiteral("editorController"));
    m_editorController->setMinimumHeight(editorMinimumHeight);
    // The callback reaches a pure virtual method, so it must not run until the derived panel is
    // constructed; load nothing into the store from this constructor.
    m_conditionStore = new ManagedEditorStore(
        m_editorController, [this](const Document &edited) { storeExitCondition(edited); });
    m_split->addWidget(optionsPane);
    m_split->addWidget(m_editorController);
    // The options may be dragged away; the editor stays.
    m_split->setCollapsible(0, true);
    m_split->setCollapsible(1, false);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_split);

    connect(optionsPane, &InspectableController::documentEdited, this,
            &InspectableController::documentEdited);
    connect(optionsPane, &InspectableController::documentationRequested, this,
            &InspectableController::documentationRequested);
    connect(m_editorController, &ManagedEditorController::expandOrCollapseEditorPane, this,
            &ExitConditionPanel::expandOrCollapseEditorPane);
    connect(m_split, &QSplitter::splitterMoved, this, [this] {
        if (!m_nodeId.isEmpty())
            PaneMemory::rememberSplit(m_split, m_nodeId);
    });
    // The editor and its toolbar follow the themes themselves.
    connect(&Notifications::shared(), &Notifications::globalSettingChanged, this,
            &ExitConditionPanel::globalSettingDidChange);
}

ExitConditionPanel::~ExitConditionPanel() = default;

void ExitConditionPanel::showNode(const QString &nodeId)
{
    // The id changes before the restore, so a move reported from here on is filed under the new
    // node.
    m_nodeId = nodeId;
    PaneMemory::restoreSplit(m_split, m_nodeId);
}

void ExitConditionPanel::loadExitCondition(const Document &condition)
{
    m_conditionStore->load(condition);
}

void ExitConditionPanel::commitEdits()
{
    m_conditionStore->flush();
}

void ExitConditionPanel::applyCompletionSources()
{
    // The base class goes first; the editor then gets the sources as completionSources() gives
    // them after that step.
    InspectableController::applyCompletionSources();
    m_editorController->setCompletionSources(m_sessionFunctions, completionSources());
}

void ExitConditionPanel::expandOrCollapseEditorPane()
{
    // Reads the pane's own hidden flag, so the toggle also works while the panel itself is not on
    // screen.
    m_optionsPane->setVisible(m_optionsPane->isHidden());
}

void ExitConditionPanel::globalSettingDidChange(const QString &key)
{
    // The editor follows the font size, the editor theme's colours and the brace marks itself.
    if (key == globaloptions::kIndentWrappedLines) {
        EditorManager *manager = m_editorController->editorManager();
        // The new indent is set before the full highlight is requested, so that pass already works
        // with the new value.
        manager->setShouldIndent(
            GlobalSettings::shared().options()->boolValue(globaloptions::kIndentWrappedLines));
        manager->requestFullHighlight();
    }
}

} // namespace ulvo
