#pragma once

#include <QUrl>

#include <functional>

namespace ulvo {

// Where the documentation viewer sends the links it does not follow itself (the link policy has
// already allowed them): example links to the application, which opens a copy of the example,
// and web and mail links to the user's programs. The shell installs the example opener at
// start-up; tests replace both. Main thread only.
class DocLinks
{
public:
    using Opener = std::function<void(const QUrl &)>;

    static void setExampleOpener(Opener opener);
    // Empty: the desktop's handler (QDesktopServices).
    static void setExternalOpener(Opener opener);

    static void openExample(const QUrl &url);
    static void openExternally(const QUrl &url);
};

} // namespace ulvo
