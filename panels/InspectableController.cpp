#include "panels/InspectableController.h"

#include "editor/ui/EditorView.h"
#include "graph/Node.h"
#include "graph/Project.h"
#include "panels/BoundCollectionEditor.h"
#include "panels/UlvoTextField.h"

#include <QApplication>

namespace ulvo {

InspectableController::~InspectableController()
{
    // A focused field ends its edit now, while this is still a panel: when ~QWidget closes the
    // window later, the field's last report would reach a half-destroyed object.
    if (QWidget *focus = QApplication::focusWidget(); focus && isAncestorOf(focus))
        focus->clearFocus();
}

QList<std::shared_ptr<AutoCompleteDataSource>>
InspectableController::nodeCompletionSources(const Node &node, const Project &project)
{
    QList<std::shared_ptr<AutoCompleteDataSource>> sources;
    for (const auto &configuration : project.configurations()) {
        if (configuration->selected()) {
            sources.append(configuration->makeAutoCompleteDataSource());
            break;
        }
    }
    if (auto aux = node.auxCompletionSource(project))
        sources.append(std::move(aux));
    return sources;
}

void InspectableController::setCompletionSources(
    QList<std::shared_ptr<AutoCompleteDataSource>> sources)
{
    m_completionSources = std::move(sources);
    applyCompletionSources();
}

void InspectableController::applyCompletionSources()
{
    for (EditorView *editor : findChildren<EditorView *>())
        editor->setAutoCompleteDataSources(m_completionSources);
    for (UlvoTextField *field : findChildren<UlvoTextField *>())
        field->setAutoCompleteDataSources(m_completionSources);
    for (BoundCollectionEditor *table : findChildren<BoundCollectionEditor *>())
        table->setAutoCompleteDataSources(m_completionSources);
}

void InspectableController::showEvent(QShowEvent *event)
{
    // Sub-panels built since the sources were set get them too.
    if (!m_completionSources.isEmpty())
        applyCompletionSources();
    QWidget::showEvent(event);
}

} // namespace ulvo
