#pragma once

namespace ulvo {

// Registers the panels of the transform family's kinds with PanelRegistry. Called once at
// start-up, on the main thread.
void registerTransformPanels();

} // namespace ulvo
