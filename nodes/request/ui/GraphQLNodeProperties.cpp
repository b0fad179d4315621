/*
 * Edits a GraphQL node through an option grid, a query editor and a variables editor stacked in a
 * splitter. Inspecting a node loads both editors and builds the grid; edits come back through the
 * stores into storeEditor, which writes the node's property. Project notifications look up the
 * linked schema again, and a changed schema is parsed on a pool thread, whose result is queued to
 * the application's thread and dropped if outdated. The schema window takes a similar route on
 * demand and closes when the panel is hidden.
 */
#include "nodes/request/ui/GraphQLNodeProperties.h"

#include "editor/GraphQLAutoCompleteDataSource.h"
#include "graph/Link.h"
#include "graph/Notifications.h"
#include "graph/Project.h"
#include "nodes/data/DocumentNode.h"
#include "nodes/request/GraphQLNode.h"
#include "nodes/request/GraphQLSchemaText.h"
#include "nodes/request/RequestOptionKeys.h"
#include "nodes/request/ui/GraphQLSchemaInspector.h"
#include "panels/OptionGrid.h"
#include "panels/PaneMemory.h"
#include "panels/UIPropertyHelper.h"
#include "panels/UlvoTextField.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QSettings>
#include <QSplitter>
#include <QThreadPool>
#include <QVBoxLayout>

namespace ulvo {

namespace {

const QString frameKey = QStringLiteral("graphQLInspector_windowFrame");

EditorToolbarOptions editorOptions(const QString &label, DocumentLang language, bool expand)
{
    EditorToolbarOptions options = EditorToolbarOptions::forLanguage(label, language);
    options.options = {EditorToolbarOption::language};
    if (expand)
        options.options.append(EditorToolbarOption::expand);
    options.enabledFlags = {OptionFlag::variable, OptionFlag::wrap, OptionFlag::autoPair};
    return options;
}

// One slot shared by all panels, so at most one schema window is registered at a time. The
// QPointer clears itself when the window is destroyed; the reference lets showSchema fill it.
QPointer<QWidget> &openSchemaWindow()
{
    static QPointer<QWidget> window;
    return window;
}

// The schema window: closes with its panel, remembers its frame.
class SchemaWindow : public QWidget
{
public:
    explicit SchemaWindow(Document schema)
    {
        setObjectName(GraphQLNodeProperties::inspectorWindowId);
        setWindowTitle(QStringLiteral("Ulvo - GraphQL schema"));
        setAttribute(Qt::WA_DeleteOnClose);
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(new GraphQLSchemaInspector(std::move(schema)));
        restoreGeometry(QSettings().value(frameKey).toByteArray());
    }
    // The QWidget base is still whole in this destructor body, so the geometry can still be read.
    ~SchemaWindow() override { QSettings().setValue(frameKey, saveGeometry()); }
};

} // namespace

const QString GraphQLNodeProperties::inspectorWindowId =
    QStringLiteral("graphql_schema_inspector_window");

GraphQLNodeProperties::GraphQLNodeProperties(QWidget *parent) : InspectableController(parent)
{
    m_split = new QSplitter(Qt::Vertical);
    m_split->setObjectName(QStringLiteral("split"));
    m_split->setHandleWidth(1);
    m_gridController = new DefaultGridProperties;
    m_gridController->setFixedHeight(164);
    m_queryEditor = new ManagedEditorController(
        editorOptions(QStringLiteral("QUERY"), DocumentLang::GraphQL, true), true);
    m_queryEditor->setObjectName(QStringLiteral("queryEditorController"));
    m_queryEditor->setMinimumHeight(140);
    m_variableEditor = new ManagedEditorController(
        editorOptions(QStringLiteral("VARIABLES"), DocumentLang::JSON, false), true);
    m_variableEditor->setObjectName(QStringLiteral("variableEditorController"));
    m_variableEditor->setMinimumHeight(140);
    m_queryStore = new ManagedEditorStore(m_queryEditor, [this](const Document &edited) {
        storeEditor(&GraphQLQuery::query, edited);
    });
    m_variableStore = new ManagedEditorStore(m_variableEditor, [this](const Document &edited) {
        storeEditor(&GraphQLQuery::variables, edited);
    });
    m_split->addWidget(m_gridController);
    m_split->addWidget(m_queryEditor);
    m_split->addWidget(m_variableEditor);
    // Indexes 1 and 2 are the editors in the order added above; dragging a handle cannot shrink
    // them to nothing.
    m_split->setCollapsible(1, false);
    m_split->setCollapsible(2, false);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_split);

    connect(m_gridController, &InspectableController::documentEdited, this,
            &InspectableController::documentEdited);
    connect(m_gridController, &InspectableController::documentationRequested, this,
            &InspectableController::documentationRequested);
    connect(m_queryEditor, &ManagedEditorController::expandOrCollapseEditorPane, this,
            &GraphQLNodeProperties::expandOrCollapseEditorPane);
    connect(m_split, &QSplitter::splitterMoved, this, [this] {
        // The id is empty until a node has been inspected; a split moved before that has no key to
        // be stored under.
        if (!m_nodeId.isEmpty())
            PaneMemory::rememberSplit(m_split, m_nodeId);
    });
    // A link to the Schema input, or a Document node switched on or off, changes the schema.
    connect(&Notifications::shared(), &Notifications::projectUpdated, this,
            &GraphQLNodeProperties::refreshAutocompleteContext);
    connect(&Notifications::shared(), &Notifications::enableStateChanged, this,
            &GraphQLNodeProperties::refreshAutocompleteContext);
}

GraphQLNodeProperties::~GraphQLNodeProperties() = default;

void GraphQLNodeProperties::inspect(const std::shared_ptr<Inspectable> &object,
                                    const std::shared_ptr<Project> &project)
{
    const auto node = std::dynamic_pointer_cast<GraphQLNode>(object);
    if (!node)
        return;
    m_node = node;
    m_project = project;
    // The grid controller gets the node first, as buildOptionsGrid and storeEditor work through
    // it.
    m_gridController->inspect(object, project);
    const std::shared_ptr<GraphQLNodeProperty> property = node->graphQLProperty();
    m_property = property;
    const GraphQLNodePropertyWrapper wrapper = property->value();
    m_queryStore->load(wrapper.queryHolder.query);
    m_variableStore->load(wrapper.queryHolder.variables);
    // Must precede the refresh, which returns early while the schema button that is made here does
    // not exist.
    buildOptionsGrid(property);
    refreshAutocompleteContext();

    m_nodeId = node->id();
    PaneMemory::restoreSplit(m_split, m_nodeId);
}

void GraphQLNodeProperties::buildOptionsGrid(const std::shared_ptr<GraphQLNodeProperty> &property)
{
    UIPropertyHelper *binder = m_gridController->bind(property->value().options);
    UlvoTextField *operationName = binder->textField(
        GraphQLOptions::operationName, true, {OptionFlag::variable}, QStringLiteral("Optional"));
    // 200 points wide, less in a narrow panel.
    operationName->setMaximumWidth(200);
    operationName->setSizePolicy(QSizePolicy::Expanding,
                                 operationName->sizePolicy().verticalPolicy());
    m_showSchemaButton = new QPushButton(QStringLiteral("Schema"));
    m_showSchemaButton->setObjectName(QStringLiteral("showSchemaButton"));
    connect(m_showSchemaButton, &QPushButton::clicked, this, &GraphQLNodeProperties::showSchema);

    auto *row = new QWidget;
    auto *rowLayout = new QHBoxLayout(row);
    rowLayout->setContentsMargins(0, 0, 0, 0);
    rowLayout->addWidget(operationName);
    rowLayout->addStretch(1);
    rowLayout->addWidget(m_showSchemaButton);
    m_gridController->addSeparator();
    m_gridController->addGrid()->addRow(QStringLiteral("Operation Name"), row);
}

// Follows the link into the node's Schema input back to its Document node and returns that node's
// document. The result is empty when the node or project is gone, nothing is linked, the source is
// another kind of node or the Document node is disabled.
std::optional<Document> GraphQLNodeProperties::connectedSchemaDocument() const
{
    const std::shared_ptr<Node> node = m_node.lock();
    const std::shared_ptr<Project> project = m_project.lock();
    if (!node || !project)
        return std::nullopt;
    std::shared_ptr<Port> schemaPort;
    for (const auto &port : node->ports()) {
        if (port->portType() == PortType::Schema && port->direction() == PortDirection::input)
            schemaPort = port;
    }
    if (!schemaPort)
        return std::nullopt;
    for (const auto &link : project->links()) {
        if (link->to() != schemaPort)
            continue;
        // Only the first link counts; the input takes one.
        const auto source = std::dynamic_pointer_cast<DocumentNode>(link->from()->node());
        const auto stored = source ? source->documentProperty() : nullptr;
        if (!stored || !source->enabled())
            return std::nullopt;
        return stored->value().document;
    }
    return std::nullopt;
}

void GraphQLNodeProperties::refreshAutocompleteContext()
{
    // Notifications can arrive before the grid is built or after the node is gone.
    if (!m_node.lock() || !m_project.lock() || !m_showSchemaButton)
        return;
    m_connectedSchema = connectedSchemaDocument();
    m_showSchemaButton->setVisible(m_connectedSchema.has_value());

    // The notifications can also come from unrelated changes, so an equal schema is not parsed
    // again. Both being empty counts as equal.
    if (m_connectedSchema == m_completionSchema)
        return;
    m_completionSchema = m_connectedSchema;
    // Dropping the old source and applying the rest at once keeps names of the former schema out
    // of completion while the new one is parsed.
    m_schemaSource.reset();
    applyCompletionSources();
    if (!m_connectedSchema)
        return;
    // The worker only carries the guard and uses its own copy of the schema; the panel is touched
    // solely in the queued callback, where the QPointer test is reliable because widgets are
    // destroyed on that same thread.
    QPointer<GraphQLNodeProperties> guard(this);
    QThreadPool::globalInstance()->start([guard, schema = *m_connectedSchema] {
        // Preset error, kept when the schema yields no SDL; otherwise the next step replaces it
        // with the parser's result.
        JsResult<std::shared_ptr<GraphQLAutoCompleteDataSource>> source =
            JsError(QStringLiteral("The schema holds no types"));
        if (const std::optional<QString> sdl = graphQLSchemaSDL(schema))
            source = GraphQLAutoCompleteDataSource::create(*sdl, true);
        // The application object, not qApp: a worker may still finish while the application
        // is being destroyed, and qApp's cast to QApplication is then undefined.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [guard, schema, source = std::move(source)] {
                // Results may come back late or out of order: if the link changed from schema A to
                // B meanwhile, A's result no longer equals m_completionSchema and is dropped.
                if (!guard || guard->m_completionSchema != schema)
                    return;
                if (source) {
                    guard->m_schemaSource = source.value();
                    guard->applyCompletionSources();
                } else {
                    qWarning("GraphQL schema not read for completion: %s",
                             qUtf8Printable(source.error().message));
                    guard->m_queryEditor->showNotice(QStringLiteral("Schema: ") +
                                                     source.error().message);
                }
                emit guard->schemaCompletionChanged();
            },
            Qt::QueuedConnection);
    });
}

void GraphQLNodeProperties::applyCompletionSources()
{
    InspectableController::applyCompletionSources();
    if (!m_schemaSource)
        return;
    // Takes the panel's common sources and adds the schema's at the end, for the query editor
    // alone; the variables editor is not given the schema source.
    QList<std::shared_ptr<AutoCompleteDataSource>> sources = completionSources();
    sources.append(m_schemaSource);
    m_queryEditor->textView()->setAutoCompleteDataSources(std::move(sources));
}

void GraphQLNodeProperties::showSchema()
{
    if (!m_connectedSchema)
        return;
    if (QWidget *window = openSchemaWindow()) {
        window->show();
        window->raise();
        window->activateWindow();
        return;
    }
    QPointer<GraphQLNodeProperties> guard(this);
    QThreadPool::globalInstance()->start([guard, schema = *m_connectedSchema] {
        std::optional<QString> sdl = graphQLSchemaSDL(schema);
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [guard, sdl = std::move(sdl)] {
                // The pointer is tested again because two quick clicks can start two workers
                // before either window exists; the second callback then finds the first window and
                // stops. A schema without SDL opens nothing.
                if (!guard || !sdl || openSchemaWindow())
                    return;
                auto *window =
                    new SchemaWindow(Document(DocumentLang::GraphQL, *sdl, StringEncoding::utf8));
                openSchemaWindow() = window;
                window->show();
                window->raise();
                window->activateWindow();
            },
            Qt::QueuedConnection);
    });
}

QWidget *GraphQLNodeProperties::schemaWindow()
{
    return openSchemaWindow();
}

void GraphQLNodeProperties::expandOrCollapseEditorPane()
{
    // Toggles the grid above the editors. isHidden reports the explicit state, even while the
    // panel itself is not on screen, where isVisible would be false either way.
    m_gridController->setVisible(m_gridController->isHidden());
    if (!m_nodeId.isEmpty())
        PaneMemory::rememberSplit(m_split, m_nodeId);
}

void GraphQLNodeProperties::commitEdits()
{
    m_queryStore->flush();
    m_variableStore->flush();
}

void GraphQLNodeProperties::storeEditor(Document GraphQLQuery::*part, const Document &edited)
{
    // Reads the wrapper afresh and replaces one document, so the other document and the options
    // keep their current values.
    m_gridController->write(m_property, [&](GraphQLNodeProperty &property) {
        GraphQLNodePropertyWrapper wrapper = property.value();
        // Content equal to the stored document ends here, before setValue, so the property is not
        // set again without a change.
        if (ManagedEditorStore::sameContent(edited, wrapper.queryHolder.*part))
            return false;
        wrapper.queryHolder.*part = edited;
        property.setValue(std::move(wrapper));
        return true;
    });
}

void GraphQLNodeProperties::hideEvent(QHideEvent *event)
{
    // Through WA_DeleteOnClose this also destroys the window, whose destructor saves the frame.
    if (QWidget *window = openSchemaWindow())
        window->close();
    InspectableController::hideEvent(event);
}

} // namespace ulvo
