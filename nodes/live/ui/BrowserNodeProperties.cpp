#include "nodes/live/ui/BrowserNodeProperties.h"

#include "editor/ui/EditorManager.h"
#include "editor/ui/EditorView.h"
#include "editor/ui/ManagedEditorToolbar.h"
#include "graph/Notifications.h"
#include "nodes/data/ui/PaneMemory.h"
#include "nodes/live/BrowserNode.h"
#include "panels/OptionGrid.h"
#include "platform/theme/DesktopAppearance.h"
#include "records/GlobalSettings.h"
#include "transfer/RunnerNodeProperty.h"

#include <QSplitter>
#include <QVBoxLayout>

namespace ulvo {

namespace {

// The options pane keeps its height; the editor takes the rest of the panel.
constexpr int optionsPaneHeight = 340;
constexpr int editorMinimumHeight = 140;

} // namespace

void BrowserNodeGridProperties::configure(const std::shared_ptr<Inspectable> &object,
                                          const std::shared_ptr<Project> &project)
{
    const auto node = configureFor<BrowserNode>(object, project);
    const auto property = node ? node->browserProperty() : nullptr;
    if (!property)
        return;
    const std::shared_ptr<RunnerNodePropertyWrapper> wrapper = property->value().runnerProperties;
    if (!wrapper)
        return;
    m_clientRows = new ClientOptionRows(this, bind(wrapper->optionHolder()), wrapper);
    OptionGrid *grid = addGrid();
    m_clientRows->addTimeoutRow(grid);
    m_clientRows->addValidationRow(grid);
    m_clientRows->addCookieRows(grid);
    m_clientRows->addCertificateRow(grid);
}

BrowserNodeProperties::BrowserNodeProperties(QWidget *parent)
    : InspectableController(parent), m_javaScriptSource(makeJavaScriptCompletionSource())
{
    setObjectName(QStringLiteral("BrowserNodeProperties"));
    setWindowTitle(QStringLiteral("Browser"));
    m_split = new QSplitter(Qt::Vertical);
    m_split->setObjectName(QStringLiteral("split"));
    m_split->setHandleWidth(1);
    m_gridController = new BrowserNodeGridProperties;
    m_gridController->setObjectName(QStringLiteral("gridController"));
    m_gridController->setFixedHeight(optionsPaneHeight);
    m_editorController = new ExitConditionEditor;
    m_editorController->setObjectName(QStringLiteral("editorController"));
    m_editorController->setMinimumHeight(editorMinimumHeight);
    m_split->addWidget(m_gridController);
    m_split->addWidget(m_editorController);
    // The options may be dragged away; the editor stays.
    m_split->setCollapsible(0, true);
    m_split->setCollapsible(1, false);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_split);

    connect(m_gridController, &InspectableController::documentEdited, this,
            &InspectableController::documentEdited);
    connect(m_gridController, &InspectableController::documentationRequested, this,
            &InspectableController::documentationRequested);
    connect(m_editorController, &ManagedEditorController::expandOrCollapseEditorPane, this,
            &BrowserNodeProperties::expandOrCollapseEditorPane);
    connect(m_split, &QSplitter::splitterMoved, this, [this] {
        if (!m_nodeId.isEmpty())
            PaneMemory::rememberSplit(m_split, m_nodeId);
    });
    connect(&Notifications::shared(), &Notifications::globalSettingChanged, this,
            &BrowserNodeProperties::globalSettingDidChange);
    // The editor's text follows the theme itself; its toolbar is repainted here.
    connect(&Notifications::shared(), &Notifications::interfaceThemeChanged, this,
            &BrowserNodeProperties::applyTheme);
    connect(&DesktopAppearance::shared(), &DesktopAppearance::changed, this,
            &BrowserNodeProperties::applyTheme);
}

BrowserNodeProperties::~BrowserNodeProperties() = default;

std::shared_ptr<AutoCompleteDataSource> BrowserNodeProperties::makeJavaScriptCompletionSource()
{
    const QString description = QStringLiteral("Write something to the console");
    const auto entry = [&description](const QString &value, const QString &alias) {
        AutoCompleteEntry made;
        made.value = value;
        made.description = description;
        made.type = AutoCompleteEntryType::javascript;
        made.alias = alias;
        // The caret lands between the quotes.
        made.pairAction = AutoPairAction::moveBackwards(3);
        return made;
    };
    auto source = std::make_shared<ContextAutoCompleteDataSource>();
    source->setEntries(
        {entry(QStringLiteral("out(\"\");"), QStringLiteral("out")),
         entry(QStringLiteral("console.log(\"\");"), QStringLiteral("console.log"))});
    return source;
}

void BrowserNodeProperties::inspect(const std::shared_ptr<Inspectable> &object,
                                    const std::shared_ptr<Project> &project)
{
    const auto node = std::dynamic_pointer_cast<BrowserNode>(object);
    if (!node)
        return;
    m_nodeId = node->id();
    PaneMemory::restoreSplit(m_split, m_nodeId);
    m_gridController->inspect(object, project);
    const auto property = node->browserProperty();
    m_property = property;
    if (property)
        m_editorController->load(property->value().exitCondition);
    applyCompletionSources();
}

void BrowserNodeProperties::applyCompletionSources()
{
    InspectableController::applyCompletionSources();
    m_editorController->setCompletionSources(m_javaScriptSource, completionSources());
}

void BrowserNodeProperties::commitEdits()
{
    // A copy through the property: a run reading it on the runner's thread gets the record
    // before or after this write, never half of it.
    m_gridController->write(m_property, [this](BrowserProperty &property) {
        BrowserPropertyWrapper wrapper = property.value();
        std::optional<Document> edited = m_editorController->editedCondition(wrapper.exitCondition);
        if (!edited)
            return false;
        wrapper.exitCondition = std::move(*edited);
        property.setValue(std::move(wrapper));
        return true;
    });
}

void BrowserNodeProperties::expandOrCollapseEditorPane()
{
    m_gridController->setVisible(m_gridController->isHidden());
}

void BrowserNodeProperties::globalSettingDidChange(const QString &key)
{
    // The editor follows the font size, the editor theme's colours and the brace marks itself.
    if (key == globaloptions::kIndentWrappedLines) {
        EditorManager *manager = m_editorController->editorManager();
        manager->setShouldIndent(
            GlobalSettings::shared().options()->boolValue(globaloptions::kIndentWrappedLines));
        manager->requestFullHighlight();
    } else if (key == globaloptions::kEditorTheme) {
        applyTheme();
    }
}

void BrowserNodeProperties::applyTheme()
{
    m_editorController->toolbar()->applyTheme();
}

} // namespace ulvo
