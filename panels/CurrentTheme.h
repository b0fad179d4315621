#pragma once

#include "editor/EditorTheme.h"

namespace ulvo {

// The editor theme panels draw with: the dark theme under the dark appearance, else the light
// one. (The settings store will name the user's theme; until it does, the appearance decides.)
EditorTheme currentEditorTheme();

} // namespace ulvo
