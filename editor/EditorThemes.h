#pragma once

#include "editor/EditorTheme.h"

#include <QString>

#include <optional>
#include <vector>

namespace ulvo {

enum class FontSizeOption;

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

// The least height of a line of code at a text size: 18, 20, 22 or 24 points from "Small" to
// "Largest". Editors and the output keep every line at least this tall, so text keeps its
// spacing where the font's own line height is smaller.
qreal minimumCodeLineHeight(FontSizeOption size);
// That of the "global.options.fontSize" setting.
qreal currentMinimumCodeLineHeight();

} // namespace ulvo
