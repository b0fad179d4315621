#include "core/Notifications.h"

#include "core/Project.h"

namespace ulvo {

Notifications::Notifications()
{
    qRegisterMetaType<std::shared_ptr<ulvo::Project>>("std::shared_ptr<ulvo::Project>");
    qRegisterMetaType<ulvo::NodeType>("ulvo::NodeType");
}

Notifications &Notifications::shared()
{
    // Never destroyed: observers may still disconnect from it while statics are torn down.
    static Notifications *const hub = new Notifications;
    return *hub;
}

} // namespace ulvo
