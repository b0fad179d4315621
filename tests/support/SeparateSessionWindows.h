#pragma once

#include "records/GlobalSettings.h"

namespace ulvo::test {

// Shows session windows as windows of their own while it lives.
class SeparateSessionWindows
{
public:
    SeparateSessionWindows() { set(true); }
    ~SeparateSessionWindows() { set(false); }
    SeparateSessionWindows(const SeparateSessionWindows &) = delete;
    SeparateSessionWindows &operator=(const SeparateSessionWindows &) = delete;

private:
    static void set(bool separate)
    {
        GlobalSettings::shared().options()->setBool(
            separate, globaloptions::kOpenDeferredWindowsInSeparateWindow);
    }
};

} // namespace ulvo::test
