#pragma once

#include "nodes/request/ui/AuthController.h"
#include "nodes/request/ui/OptionSubPanel.h"

#include <memory>

namespace ulvo {

class AuthProperty;

// The Auth node's panel: the scheme popup and, under it, the settings of the chosen scheme
// (Basic, Digest or Bearer token). Every control writes into the node's option holder at once;
// the settings of the other schemes stay where they are.
class AuthNodeProperties : public ChooserPanel
{
    Q_OBJECT

public:
    static const QStringList schemeTitles;

    using ChooserPanel::ChooserPanel;

    void configure(const std::shared_ptr<Inspectable> &object,
                   const std::shared_ptr<Project> &project) override;

protected:
    void choiceDidChange(int index) override;

private:
    std::weak_ptr<AuthProperty> m_property;
};

} // namespace ulvo
