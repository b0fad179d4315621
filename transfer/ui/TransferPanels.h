#pragma once

namespace ulvo {

// Registers the Client node's panel. Called once at start-up, on the main thread.
void registerTransferPanels();

} // namespace ulvo
