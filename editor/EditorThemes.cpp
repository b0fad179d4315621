/*
 * Turns the shared settings and the desktop's appearance into the theme, font size and line height
 * that editors draw with. The functions for the current values read the settings afresh at each
 * call, so a changed setting shows at the next call. Choosing a theme and mapping a size to a line
 * height take their inputs as parameters and touch no settings themselves.
 */
#include "editor/EditorThemes.h"

#include "platform/theme/DesktopAppearance.h"
#include "records/GlobalSettings.h"

namespace ulvo {

const std::vector<EditorTheme> &editorThemes()
{
    static const std::vector<EditorTheme> themes{
        EditorTheme::darkEditorTheme(),      EditorTheme::lightEditorTheme(),
        EditorTheme::vaporWaveEditorTheme(), EditorTheme::corporateDarkTheme(),
        EditorTheme::corporateLightTheme(),
    };
    return themes;
}

EditorTheme editorTheme(const std::optional<QString> &storedName, bool desktopPrefersDark)
{
    if (storedName) {
        // A stored name that matches no listed theme is not an error: the loop ends and the
        // desktop's preference decides.
        for (const EditorTheme &theme : editorThemes()) {
            if (theme.themeName() == *storedName)
                return theme;
        }
    }
    return desktopPrefersDark ? EditorTheme::darkEditorTheme() : EditorTheme::lightEditorTheme();
}

EditorTheme currentEditorTheme()
{
    return editorTheme(GlobalSettings::shared().options()->stringValue(globaloptions::kEditorTheme),
                       DesktopAppearance::prefersDark());
}

QString currentFontSizeText()
{
    return fontSizeOptionText(GlobalSettings::shared().fontSize());
}

qreal currentCodeFontSize()
{
    switch (GlobalSettings::shared().fontSize()) {
    case FontSizeOption::small:
        return 10;
    case FontSizeOption::medium:
        return 12;
    case FontSizeOption::large:
        return 14;
    case FontSizeOption::largest:
        return 16;
    }
    // Reached only by a value that none of the cases names; it gets the medium size.
    return 12;
}

qreal minimumCodeLineHeight(FontSizeOption size)
{
    // Each height is the code font size of the same option plus 8: 10 gives 18, 16 gives 24.
    // Change the two switches together to keep that gap.
    switch (size) {
    case FontSizeOption::small:
        return 18;
    case FontSizeOption::medium:
        return 20;
    case FontSizeOption::large:
        return 22;
    case FontSizeOption::largest:
        return 24;
    }
    return 20;
}

qreal currentMinimumCodeLineHeight()
{
    return minimumCodeLineHeight(GlobalSettings::shared().fontSize());
}

} // namespace ulvo
