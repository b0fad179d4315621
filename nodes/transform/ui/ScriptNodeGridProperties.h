#pragma once

#include "panels/DefaultGridProperties.h"

class QComboBox;

namespace ulvo {

class UIPropertyHelper;

// The options pane of the Script panel: the node section, then the output document's language
// and whether a failed assertion halts the run. Both are stored at once.
class ScriptNodeGridProperties : public DefaultGridProperties
{
    Q_OBJECT

public:
    using DefaultGridProperties::DefaultGridProperties;

    void configure(const std::shared_ptr<Inspectable> &object,
                   const std::shared_ptr<Project> &project) override;
};

// The languages a Script or Task node can give its output document, as popup items of the
// number the node reads back: a stored language the list lacks shows as Text and stays stored
// until the user picks one.
QComboBox *makeOutputFormatPopUp(UIPropertyHelper *binder, const QString &key);

} // namespace ulvo
