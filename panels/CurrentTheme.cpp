/*
 * Nothing is cached: each call reads the appearance again, so a later call may return the other
 * theme.
 */
#include "panels/CurrentTheme.h"

#include "platform/theme/NamedColors.h"

namespace ulvo {

EditorTheme currentEditorTheme()
{
    return NamedColors::appearance() == NamedColors::Appearance::Dark
               ? EditorTheme::darkEditorTheme()
               : EditorTheme::lightEditorTheme();
}

} // namespace ulvo
