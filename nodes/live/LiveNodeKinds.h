#pragma once

namespace ulvo {

// Registers the live node kinds (WebSocket) with NodeFactory. Called once at start-up.
void registerLiveNodeKinds();

} // namespace ulvo
