#pragma once

#include "editor/ui/EditorManager.h"
#include "editor/ui/EditorView.h"
#include "editor/ui/ManagedEditorController.h"
#include "panels/DefaultGridProperties.h"
#include "panels/ManagedEditorStore.h"
#include "records/Document.h"

#include <QPointer>
#include <QPushButton>

#include <memory>
#include <optional>

class QSplitter;

namespace ulvo {

class GraphQLAutoCompleteDataSource;
class GraphQLNodeProperty;
struct GraphQLQuery;

// The GraphQL node's panel: the options pane (node section, operation name, Schema button) above
// the QUERY and VARIABLES editors, in a vertical splitter. The operation name is written at
// every keystroke; each editor's text once typing pauses, its toolbar's choices at once, and
// what typing left pending when the panel commits (before a run or a save, and when it is
// hidden). The Schema button shows while an enabled Document node feeds the Schema input and
// opens one schema window for the whole application.
class GraphQLNodeProperties : public InspectableController
{
    Q_OBJECT

public:
    // The object name of the one schema window.
    static const QString inspectorWindowId;

    explicit GraphQLNodeProperties(QWidget *parent = nullptr);
    ~GraphQLNodeProperties() override;

    void inspect(const std::shared_ptr<Inspectable> &object,
                 const std::shared_ptr<Project> &project) override;
    // Stores what typing left pending in the editors.
    void commitEdits() override;

    DefaultGridProperties *gridController() const { return m_gridController; }
    ManagedEditorController *queryEditorController() const { return m_queryEditor; }
    ManagedEditorController *variableEditorController() const { return m_variableEditor; }
    QPushButton *showSchemaButton() const { return m_showSchemaButton; }
    const std::optional<Document> &connectedSchema() const { return m_connectedSchema; }

    // The document of the enabled Document node linked to the Schema input, if any.
    std::optional<Document> connectedSchemaDocument() const;
    // Looks for the schema again and shows or hides the Schema button. A new schema is read for
    // the query editor's completion off the main thread; the editor completes from it once read.
    void refreshAutocompleteContext();
    // The query editor's GraphQL completion, once its schema has been read.
    const std::shared_ptr<GraphQLAutoCompleteDataSource> &schemaCompletionSource() const
    {
        return m_schemaSource;
    }
    // Opens the schema window, or brings the open one forward. The schema text is made off the
    // main thread; the window appears when it is ready.
    void showSchema();
    bool hasEditorPane() const override { return true; }
    // Hides the options pane, so the two editors share the whole panel, or shows it again; the
    // node keeps it so, as it keeps where the user left the dividers.
    void expandOrCollapseEditorPane() override;
    // The open schema window, if any.
    static QWidget *schemaWindow();

signals:
    // The schema was read for completion, or could not be (the query editor shows why).
    void schemaCompletionChanged();

protected:
    void hideEvent(QHideEvent *event) override;
    void applyCompletionSources() override;

private:
    void buildOptionsGrid(const std::shared_ptr<GraphQLNodeProperty> &property);
    // Stores `edited` as the query's `part` where it differs from what is stored.
    void storeEditor(Document GraphQLQuery::*part, const Document &edited);

    std::weak_ptr<Project> m_project;
    std::weak_ptr<Node> m_node;
    std::weak_ptr<GraphQLNodeProperty> m_property;
    // The inspected node's id, which its remembered panes are kept under.
    QString m_nodeId;
    QSplitter *m_split = nullptr;
    DefaultGridProperties *m_gridController = nullptr;
    ManagedEditorController *m_queryEditor = nullptr;
    ManagedEditorController *m_variableEditor = nullptr;
    ManagedEditorStore *m_queryStore = nullptr;
    ManagedEditorStore *m_variableStore = nullptr;
    QPointer<QPushButton> m_showSchemaButton;
    std::optional<Document> m_connectedSchema;
    std::shared_ptr<GraphQLAutoCompleteDataSource> m_schemaSource;
    // The schema being read or read last; a read that finishes for another one is dropped.
    std::optional<Document> m_completionSchema;
};

} // namespace ulvo
