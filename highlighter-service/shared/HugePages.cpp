/*
 * Shrinks a large block to page boundaries and hands it to madvise, whose failure changes nothing
 * but speed.
 */
#include "highlighter-service/shared/HugePages.h"

#include <cstdint>

#include <sys/mman.h>
#include <unistd.h>

namespace ulvo {

void adviseHugePages(void *data, std::size_t bytes)
{
    constexpr std::size_t hugePage = 2 * 1024 * 1024;
    if (bytes < 4 * hugePage)
        return;
    const auto page = std::uintptr_t(::sysconf(_SC_PAGESIZE));
    // madvise refuses an unaligned start, so with 4096-byte pages 5000 goes up to 8192.
    const auto begin = (reinterpret_cast<std::uintptr_t>(data) + page - 1) / page * page;
    const auto end = (reinterpret_cast<std::uintptr_t>(data) + bytes) / page * page;
    if (end > begin)
        ::madvise(reinterpret_cast<void *>(begin), end - begin, MADV_HUGEPAGE);
}

} // namespace ulvo
