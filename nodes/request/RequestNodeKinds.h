#pragma once

namespace ulvo {

// Registers the Request, Form, GraphQL, Auth and Signer kinds with NodeFactory. Called once at
// start-up (and by tests) before any project is opened; calling it again changes nothing.
void registerRequestNodeKinds();

} // namespace ulvo
