#include "canvas/CanvasResources.h"

#include <QtGlobal>

// Q_INIT_RESOURCE must be used outside any namespace.
static void initCanvasResources()
{
    Q_INIT_RESOURCE(canvas);
}

namespace ulvo {

void ensureCanvasResources()
{
    static const bool done = (initCanvasResources(), true);
    Q_UNUSED(done);
}

} // namespace ulvo
