#pragma once

namespace ulvo {

// Registers the inspector panels of the data family (Document, Collection, Path, File); the
// application calls it once at start-up.
void registerDataPanels();

} // namespace ulvo
