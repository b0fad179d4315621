#pragma once

namespace ulvo {

// Registers the kinds of this family with NodeFactory. The application calls it once at
// start-up, before any project is opened; calling it again changes nothing.
void registerDataNodeKinds();

} // namespace ulvo
