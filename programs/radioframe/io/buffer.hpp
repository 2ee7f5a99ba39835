// buffer.hpp -- memory for text that is written before it is read, so it is never cleared.
//
// Large blocks of input and output live in these buffers. A buffer of a huge
// page or more is asked to be made of huge pages: faulting in a few large
// pages costs far less than faulting in many small ones.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <limits>
#include <memory>
#include <span>

namespace cli {

// The size of a page, which buffers are aligned to and grow by.
inline constexpr std::size_t PAGE = 4096;

struct PageBuffer {
    std::unique_ptr<char, void (*)(void*)> memory{nullptr, std::free};
    std::size_t size = 0;
};

// Makes `buffer` hold at least `size` characters, keeping its first `keep`
// characters (all of them by default). Memory that grows is not yet touched.
void grow_buffer(PageBuffer& buffer, std::size_t size,
                 std::size_t keep = std::numeric_limits<std::size_t>::max());

inline std::span<char> whole(PageBuffer& buffer) { return {buffer.memory.get(), buffer.size}; }

}  // namespace cli
