/*
 * Builds the option rows of a Script node, an output format popup and a check box for halting on a
 * failed assertion, both bound to the options of the node's property. The popup maker is a free
 * function taking the binder and the key, so another panel can use it with its own options.
 */
#include "nodes/transform/ui/ScriptNodeGridProperties.h"

#include "nodes/transform/ScriptNode.h"
#include "panels/OptionGrid.h"
#include "panels/UIPropertyHelper.h"
#include "records/DocumentLang.h"

#include <QComboBox>

namespace ulvo {

QComboBox *makeOutputFormatPopUp(UIPropertyHelper *binder, const QString &key)
{
    QList<UIPropertyHelper::Choice> items;
    for (const DocumentLang language : basicFormats())
        items.append({title(language), qint64(language)});
    return binder->choice(key, QStringLiteral("outputFormatPopUp"), items);
}

void ScriptNodeGridProperties::configure(const std::shared_ptr<Inspectable> &object,
                                         const std::shared_ptr<Project> &project)
{
    // configureFor runs before the property is checked, so a node without one still gets what
    // configureFor sets up, but no option rows.
    const auto node = configureFor<ScriptNode>(object, project);
    const std::shared_ptr<ScriptNodeProperty> property = node ? node->scriptProperty() : nullptr;
    if (!property)
        return;
    UIPropertyHelper *binder = bind(property->value().options);
    OptionGrid *grid = addGrid();
    grid->addRow(QStringLiteral("Output format"),
                 makeOutputFormatPopUp(binder, ScriptNodePropertyWrapper::outputKey));
    grid->addRow(QString(),
                 binder->checkbox(ScriptNodePropertyWrapper::abortOnExceptionKey,
                                  QStringLiteral("Halt further execution on assertion failure")));
}

} // namespace ulvo
