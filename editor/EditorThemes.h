#pragma once

#include "editor/EditorTheme.h"

#include <QString>

#include <optional>
#include <vector>

namespace ulvo {

// The five built-in themes in menu order: "Default dark theme", "Default light theme", "Ulvo",
// "Corporate Dark", "Corporate Light". Built once, on any thread.
const std::vector<EditorTheme> &editorThemes();

// The listed theme whose name is exactly `storedName`; without one (no name, or a name no theme
// has), the default dark theme when the desktop prefers dark, else the default light theme.
EditorTheme editorTheme(const std::optional<QString> &storedName, bool desktopPrefersDark);

// The theme to draw in now: the "global.options.editorTheme" setting, else the desktop's
// appearance. Callers ask again whenever they apply a theme.
EditorTheme currentEditorTheme();

// The "global.options.fontSize" setting's text ("Medium" when absent), as the theme's default
// text attributes take it.
QString currentFontSizeText();
// The code font size of that setting: 10, 12, 14 or 16 points.
qreal currentCodeFontSize();

} // namespace ulvo
