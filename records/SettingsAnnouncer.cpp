#include "records/SettingsAnnouncer.h"

namespace ulvo {

SettingsAnnouncer &SettingsAnnouncer::shared()
{
    // Never destroyed, like the hub that relays it.
    static SettingsAnnouncer *const announcer = new SettingsAnnouncer;
    return *announcer;
}

} // namespace ulvo
