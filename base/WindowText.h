#pragma once

#include <QString>

namespace ulvo {

// The longest text, in UTF-16 units, that the application hands to the window system: a window's
// title, a tooltip, a menu item. Such texts may come from a file or a server, and the X server
// ends the whole connection, with every window, on a request beyond its length limit (16 MiB at
// most), so a longer text is cut. It is far more than any title bar or tooltip shows.
inline constexpr qsizetype kWindowTextLimit = 1024;

// `text` as it may reach the window system: unchanged up to kWindowTextLimit units, else its
// start followed by "…", kWindowTextLimit units in all, never cutting a surrogate pair apart.
QString boundedWindowText(const QString &text);

} // namespace ulvo
