#pragma once

namespace ulvo::test {

// Clicks the first mouse button at a point of the X screen through the XTest extension: the X
// server delivers a real press and release to whatever window is there, as a user's click would.
// False when the display or the extension is missing.
bool clickOnScreen(int x, int y);

// Types ASCII letters, digits and spaces through XTest key events, "\n" as the Return key, to
// whatever window has the keyboard. False when the display or the extension is missing.
bool typeOnScreen(const char *text);

// Whether the X server still has a window of that id.
bool xWindowExists(unsigned long window);

} // namespace ulvo::test
