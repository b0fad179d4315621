#pragma once

#include <cstddef>

namespace ulvo {

// Asks the system to back a large block that is about to be written from start to end with huge
// pages: a first write then costs one page fault per 2 MB instead of one per 4 KB, which is most
// of what a fresh block of tens of megabytes costs on a machine where a fault is dear. Blocks under
// 8 MB are left as they are; only whole pages inside the block are advised, and a system without
// huge pages ignores the advice.
void adviseHugePages(void *data, std::size_t bytes);

} // namespace ulvo
