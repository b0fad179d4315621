/*
 * Builds check boxes for an Out node's print options and binds them to the options held by the
 * node's property. The binder made from those options creates the boxes by key, and the grid lays
 * them out under one label.
 */
#include "nodes/transform/ui/OutNodeProperties.h"

#include "nodes/transform/OutNode.h"
#include "panels/OptionGrid.h"
#include "panels/UIPropertyHelper.h"

namespace ulvo {

void OutNodeProperties::configure(const std::shared_ptr<Inspectable> &object,
                                  const std::shared_ptr<Project> &project)
{
    const auto out = std::dynamic_pointer_cast<OutNode>(object);
    const std::shared_ptr<OutNodeProperty> property = out ? out->outProperty() : nullptr;
    // The property is tested before configureFor runs, so an object that is no Out node, or one
    // without a property, leaves the panel untouched.
    if (!property || !configureFor<OutNode>(object, project))
        return;
    setWindowTitle(QStringLiteral("Out"));

    using Keys = OutNodePropertyWrapper;
    UIPropertyHelper *binder = bind(property->value().options);
    OptionGrid *grid = addGrid();
    grid->addRow(
        QStringLiteral("Options"),
        binder->checkbox(Keys::highlightEnabledKey, QStringLiteral("Enable syntax highlighting")));
    // The empty label keeps this box visually under "Options".
    grid->addRow(QString(),
                 binder->checkbox(Keys::renderMarkdownKey, QStringLiteral("Render Markdown")));
    grid->addRow(QString(), binder->checkbox(Keys::formatPrettifyJsonKey,
                                             QStringLiteral("Format / prettify")));
}

} // namespace ulvo
