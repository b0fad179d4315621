#include "graph/Notifications.h"

#include "graph/Project.h"
#include "records/SettingsAnnouncer.h"

namespace ulvo {

Notifications::Notifications()
{
    qRegisterMetaType<std::shared_ptr<ulvo::Project>>("std::shared_ptr<ulvo::Project>");
    qRegisterMetaType<ulvo::NodeType>("ulvo::NodeType");
    // Direct, so a save is announced before saveGlobalSettings returns, as if emitted here.
    connect(&SettingsAnnouncer::shared(), &SettingsAnnouncer::globalSettingChanged, this,
            &Notifications::globalSettingChanged, Qt::DirectConnection);
}

Notifications &Notifications::shared()
{
    // Never destroyed: observers may still disconnect from it while statics are torn down.
    static Notifications *const hub = new Notifications;
    return *hub;
}

} // namespace ulvo
