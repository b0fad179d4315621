/*
 * Builds a node's options pane and carries its exit-condition text between the node's property and
 * the editor. Showing a node starts in inspect(), which passes the object to the grid, remembers
 * the property and loads its text. The grid's configure() binds option rows to the option store
 * held in that same property. storeExitCondition() later writes to the property inspect()
 * remembered, so the two must refer to the same node.
 */
#include "nodes/live/ui/BrowserNodeProperties.h"

#include "nodes/live/BrowserNode.h"
#include "panels/ManagedEditorStore.h"
#include "panels/OptionGrid.h"
#include "transfer/RunnerNodeProperty.h"

namespace ulvo {

namespace {

// The options pane keeps its height; the editor takes the rest of the panel.
constexpr int optionsPaneHeight = 340;

} // namespace

void BrowserNodeGridProperties::configure(const std::shared_ptr<Inspectable> &object,
                                          const std::shared_ptr<Project> &project)
{
    // A failed lookup at any of these steps leaves the grid without option rows.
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

// gridController() casts the options pane back with static_cast, so the pane made here must be a
// BrowserNodeGridProperties. The completion source can be made before the base exists because its
// function is static.
BrowserNodeProperties::BrowserNodeProperties(QWidget *parent)
    : ExitConditionPanel(new BrowserNodeGridProperties, optionsPaneHeight,
                         makeJavaScriptCompletionSource(), parent)
{
    setObjectName(QStringLiteral("BrowserNodeProperties"));
    setWindowTitle(QStringLiteral("Browser"));
}

BrowserNodeProperties::~BrowserNodeProperties() = default;

std::shared_ptr<AutoCompleteDataSource> BrowserNodeProperties::makeJavaScriptCompletionSource()
{
    const QString description = QStringLiteral("Write something to the console");
    // Both values end in `");`, hence the 3: `out("");` has 8 characters, so the caret stops after
    // the fifth.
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
    // Null or another kind of object changes nothing here, and m_property keeps its earlier
    // target.
    if (!node)
        return;
    showNode(node->id());
    gridController()->inspect(object, project);
    const auto property = node->browserProperty();
    m_property = property;
    if (property)
        loadExitCondition(property->value().exitCondition);
    applyCompletionSources();
}

void BrowserNodeProperties::storeExitCondition(const Document &edited)
{
    // A copy through the property: a run reading it on the runner's thread gets the record
    // before or after this write, never half of it.
    gridController()->write(m_property, [&edited](BrowserProperty &property) {
        BrowserPropertyWrapper wrapper = property.value();
        // Unchanged text returns before setValue, so a commit without edits leaves the property
        // alone.
        if (ManagedEditorStore::sameContent(edited, wrapper.exitCondition))
            return false;
        wrapper.exitCondition = edited;
        property.setValue(std::move(wrapper));
        return true;
    });
}

} // namespace ulvo
