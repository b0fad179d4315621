#include "canvas/CanvasHost.h"

#include "base/AppSupport.h"

namespace ulvo {

QString CanvasHost::snippetsFolder() const
{
    return AppSupport::applicationSupportURL().toLocalFile() + QStringLiteral("/snippets");
}

} // namespace ulvo
