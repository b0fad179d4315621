#pragma once

namespace ulvo {

// Registers the canvas's bundled images ("dragHandle", the selection controls' icons) with the
// resource system; later calls do nothing.
void ensureCanvasResources();

} // namespace ulvo
