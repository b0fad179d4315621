/*
 * Builds the Document node's options by tying a property helper to the node's option holder and
 * letting it make one check box per key. The boxes work on those options directly, so this code
 * needs no slots or storing of its own.
 */
#include "nodes/data/ui/DocumentNodeGridProperties.h"

#include "nodes/data/DocumentNode.h"
#include "panels/UIPropertyHelper.h"

#include <QVBoxLayout>

namespace ulvo {

void DocumentNodeGridProperties::configure(const std::shared_ptr<Inspectable> &object,
                                           const std::shared_ptr<Project> &project)
{
    const auto node = configureFor<DocumentNode>(object, project);
    // Without a Document node there are no options to bind, so the stack gets no boxes.
    if (!node)
        return;
    UIPropertyHelper *binder = bind(node->documentProperty()->value().options);
    auto *boxes = new QWidget;
    boxes->setObjectName(QStringLiteral("documentOptions"));
    auto *layout = new QVBoxLayout(boxes);
    layout->setContentsMargins(20, 20, 20, 10);
    layout->setSpacing(12);
    layout->addWidget(binder->checkbox(DocumentPropertyWrapper::inferContentTypeAndEncodingKey,
                                       QStringLiteral("Infer content type and encoding when set")));
    layout->addWidget(binder->checkbox(DocumentPropertyWrapper::autoFormatInputKey,
                                       QStringLiteral("Auto format JSON when set")));
    stack()->addWidget(boxes);
}

} // namespace ulvo
