/*
 * Adds a row with one checkbox above the Collection node's rows, bound through a property helper
 * to the options inside the node's collection property.
 */
#include "nodes/data/ui/CollectionNodeGridProperties.h"

#include "nodes/data/CollectionNode.h"
#include "panels/UIPropertyHelper.h"

#include <QHBoxLayout>

namespace ulvo {

void CollectionNodeGridProperties::configure(const std::shared_ptr<Inspectable> &object,
                                             const std::shared_ptr<Project> &project)
{
    const auto node = configureFor<CollectionNode>(object, project);
    // Without a node there is no property to bind, so no row is added.
    if (!node)
        return;
    UIPropertyHelper *binder = bind(node->collectionProperty()->value().options);
    auto *row = new QWidget;
    row->setObjectName(QStringLiteral("collectionOptions"));
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 20, 20, 10);
    layout->addWidget(binder->checkbox(CollectionPropertyWrapper::overwriteExistingKeysKey,
                                       QStringLiteral("On append, overwrite duplicates")));
    // The stretch takes the spare width and keeps the checkbox at the left.
    layout->addStretch(1);
    stack()->addWidget(row);
}

} // namespace ulvo
