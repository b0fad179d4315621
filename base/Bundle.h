#pragma once

#include <QString>

namespace ulvo {

// What the application knows about its own build: the version shown to users and the build
// number. Both are fixed when the application is built (ULVO_VERSION and ULVO_BUILD_NUMBER in the
// top-level CMakeLists.txt), so they are always present and cost nothing to read from any thread.
class Bundle
{
public:
    Bundle() = delete;

    // The user-visible version, e.g. "0.1" (About view, update check, user agents).
    static QString shortVersionString();
    // The build number as decimal text, e.g. "12" (About view; every project file records it).
    static QString buildVersionString();
    // The build number as the project file format stores it.
    static int buildNumber();
};

} // namespace ulvo
