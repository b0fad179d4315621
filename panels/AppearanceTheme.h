#pragma once

#include "editor/EditorTheme.h"

namespace ulvo {

// The editor theme panels draw template tokens and bars with: the built-in dark theme under the
// dark appearance, else the light one.
EditorTheme appearanceEditorTheme();

} // namespace ulvo
