/*
 * Takes the default snippets folder from SnippetStore unless a host overrides it.
 */
#include "canvas/CanvasHost.h"

#include "documents/SnippetStore.h"

namespace ulvo {

QString CanvasHost::snippetsFolder() const
{
    return SnippetStore::defaultFolder();
}

} // namespace ulvo
