#include "radioframe/whitening.hpp"

#include <array>
#include <cassert>
#include <cstring>

#include "swar.hpp"

namespace radioframe {
namespace {

constexpr std::int32_t PN9_PERIOD = 511;  // a maximal 9-stage register repeats after 2^9 - 1 clocks

// Mask byte of every group: after 8 clocks per earlier group, stage 1 masks
// the group's first character (its most significant bit) and stage 8 its last.
constexpr std::array<std::uint8_t, PN9_PERIOD> MASKS = []() {
    std::array<std::uint8_t, PN9_PERIOD> masks{};
    std::uint32_t stages = 0x1FF;  // bit i holds stage i
    for (std::uint8_t& mask : masks) {
        std::uint32_t value = 0;
        for (std::uint32_t j = 0; j < 8; ++j) {
            value |= ((stages >> (j + 1)) & 1U) << (7 - j);
        }
        mask = static_cast<std::uint8_t>(value);
        for (int clock = 0; clock < 8; ++clock) {
            const std::uint32_t feedback = ((stages >> 3) ^ (stages >> 8)) & 1U;
            stages = ((stages << 1) | feedback) & 0x1FFU;
        }
    }
    return masks;
}();

// For every mask value, 0xFF in the bytes of the characters it selects.
constexpr std::array<std::array<std::uint8_t, 8>, 256> SELECT = []() {
    std::array<std::array<std::uint8_t, 8>, 256> table{};
    for (std::size_t mask = 0; mask < table.size(); ++mask) {
        for (std::size_t j = 0; j < 8; ++j) {
            table[mask][j] = ((mask >> (7 - j)) & 1U) != 0 ? 0xFF : 0x00;
        }
    }
    return table;
}();

}  // namespace

std::uint8_t pn9_mask(std::int32_t group)
{
    assert(group >= 0);
    return MASKS[static_cast<std::size_t>(group % PN9_PERIOD)];
}

void xor_lfsr(std::span<char> text)
{
    const std::size_t groups = text.size() / 8;
    std::size_t mask_index = 0;
    for (std::size_t g = 0; g < groups; ++g) {
        char* const chars = text.data() + 8 * g;
        const std::uint64_t word = swar::load8(chars);
        // Inverting maps '1' to '0' and every other character to '1'.
        const std::uint64_t inverted = swar::EACH_BYTE * '1' - swar::ones_of(word);
        std::uint64_t select = 0;
        std::memcpy(&select, SELECT[MASKS[mask_index]].data(), sizeof select);
        swar::store8(chars, (inverted & select) | (word & ~select));
        mask_index = mask_index + 1 == MASKS.size() ? 0 : mask_index + 1;
    }
}

}  // namespace radioframe
