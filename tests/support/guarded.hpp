// guarded.hpp -- a buffer between guard elements, to catch writes outside it.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace testsupport {

inline constexpr std::size_t GUARD = 32;
inline constexpr unsigned char FILL = 0xC5;

// A buffer of `size` elements inside GUARD elements on each side, all set to FILL.
template <typename T>
struct Guarded {
    explicit Guarded(std::size_t count)
        : storage(count + 2 * GUARD, static_cast<T>(FILL)), size(count)
    {
    }
    std::span<T> span() { return std::span<T>(storage).subspan(GUARD, size); }
    // Nothing was written outside the buffer.
    bool guards_kept() const
    {
        const auto kept = [](T value) { return value == static_cast<T>(FILL); };
        return std::all_of(storage.begin(), storage.begin() + GUARD, kept) &&
               std::all_of(storage.end() - GUARD, storage.end(), kept);
    }
    // Nothing was written at all.
    bool untouched() const
    {
        return std::all_of(storage.begin(), storage.end(),
                           [](T value) { return value == static_cast<T>(FILL); });
    }
    std::vector<T> storage;
    std::size_t size;
};

using GuardedBytes = Guarded<std::uint8_t>;
using GuardedText = Guarded<char>;

}  // namespace testsupport
