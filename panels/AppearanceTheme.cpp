/*
 * Asks for the appearance on every call and keeps nothing, so a theme obtained earlier does not
 * change with it.
 */
#include "panels/AppearanceTheme.h"

#include "platform/theme/NamedColors.h"

namespace ulvo {

EditorTheme appearanceEditorTheme()
{
    return NamedColors::appearance() == NamedColors::Appearance::Dark
               ? EditorTheme::darkEditorTheme()
               : EditorTheme::lightEditorTheme();
}

} // namespace ulvo
