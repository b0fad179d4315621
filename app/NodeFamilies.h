#pragma once

namespace ulvo {

// Registers the node kinds of every family the application ships (and their panels) with the
// factories. Start-up calls it before any project opens; calling it again changes nothing.
void registerNodeFamilies();

} // namespace ulvo
