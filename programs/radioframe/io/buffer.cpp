/*
 * Grows a page buffer by allocating a larger aligned block, copying the kept prefix across and
 * freeing the old block; a request that already fits changes nothing.
 */
#include "buffer.hpp"

#include <algorithm>
#include <cstring>
#include <new>

#include <sys/mman.h>

namespace cli {
namespace {

constexpr std::size_t HUGE_PAGE = 2 * 1024 * 1024;

}  // namespace

void grow_buffer(PageBuffer& buffer, std::size_t size, std::size_t keep)
{
    if (size <= buffer.size) {
        return;
    }
    const std::size_t alignment = size >= HUGE_PAGE ? HUGE_PAGE : PAGE;
    // aligned_alloc is given a multiple of the alignment: 5000 rounds up to 8192 by pages, 3 MiB
    // to 4 MiB by huge pages.
    const std::size_t rounded = (size + alignment - 1) / alignment * alignment;
    char* const memory = static_cast<char*>(std::aligned_alloc(alignment, rounded));
    if (memory == nullptr) {
        throw std::bad_alloc();
    }
    if (alignment == HUGE_PAGE) {
        madvise(memory, rounded, MADV_HUGEPAGE);
    }
    keep = std::min(keep, buffer.size);
    if (keep > 0) {
        std::memcpy(memory, buffer.memory.get(), keep);
    }
    buffer.memory.reset(memory);
    buffer.size = rounded;
}

}  // namespace cli
