#pragma once

namespace ulvo {

// Registers the inspector panels of the live node kinds (Browser, WebSocket). Called once at
// start-up.
void registerLivePanels();

} // namespace ulvo
