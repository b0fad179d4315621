#pragma once

namespace ulvo {

// Registers the panels of the request family's kinds (Request, GraphQL, Form, Sign, Auth) and
// installs the canvas's display of Request nodes. Called once at start-up, on the main thread.
void registerRequestPanels();

} // namespace ulvo
