// chips.hpp -- pulse-width chips: a 0 bit is three zero chips, a 1 bit two one chips.
//
// Expanding writes "000" for every '0' and "11" for every other character.
// Collapsing turns each run of k zero chips ('0') into k div 3 zeros and
// each run of k one chips (any other character) into k div 2 ones; what is
// left of a run is dropped when the level changes or the text ends.
//
// Both take the text in chunks. Collapsing carries the run that a chunk
// ends in over to the next in a ChipRun the caller keeps; expanding needs
// nothing carried. They print nothing. A buffer smaller than its capacity
// below gets a count of 0, and nothing is written (nor the run changed).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace radioframe {

inline constexpr std::size_t ZERO_CHIPS = 3;
inline constexpr std::size_t ONE_CHIPS = 2;

// The run of chips that collapsing stands in: its level and the chips of it
// not yet turned into a bit. A default ChipRun starts a text.
struct ChipRun {
    bool zero = false;
    std::uint32_t pending = 0;
};

// Chips that `count` bits make at the most.
constexpr std::size_t expanded_capacity(std::size_t count) { return ZERO_CHIPS * count; }

// Bits that `count` chips make at the most.
constexpr std::size_t collapsed_capacity(std::size_t count) { return count / ONE_CHIPS + 1; }

// Writes the chips of `bits` into `chips`, which holds
// expanded_capacity(bits.size()) characters. Returns the number written.
std::size_t expand_chips(std::string_view bits, std::span<char> chips);

// Writes the bits of `chips` into `bits`, which holds
// collapsed_capacity(chips.size()) characters, going on from `run` and
// leaving in it the run the chunk ends in. Returns the number written.
std::size_t collapse_chips(std::string_view chips, ChipRun& run, std::span<char> bits);

}  // namespace radioframe
