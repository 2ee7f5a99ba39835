#include "radioframe/whitening.hpp"

#include <algorithm>
#include <array>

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

}  // namespace

std::uint8_t pn9_mask(std::int32_t group)
{
    if (group < 0) {
        return 0;
    }
    return MASKS[static_cast<std::size_t>(group % PN9_PERIOD)];
}

// Character by character: no program whitens text (framecodec whitens the
// bytes), so a word-at-a-time version would buy nothing a user sees.
void xor_lfsr(std::span<char> text)
{
    const std::size_t groups = text.size() / 8;
    for (std::size_t g = 0; g < groups; ++g) {
        const std::uint8_t mask = MASKS[g % MASKS.size()];
        for (std::size_t j = 0; j < 8; ++j) {
            if (((mask >> (7 - j)) & 1U) != 0) {
                // Inverting maps '1' to '0' and every other character to '1'.
                char& c = text[8 * g + j];
                c = c == '1' ? '0' : '1';
            }
        }
    }
}

void xor_lfsr_bytes(std::span<std::uint8_t> bytes)
{
    for (std::size_t done = 0; done < bytes.size();) {
        const std::size_t count = std::min(bytes.size() - done, MASKS.size());
        std::uint8_t* const block = bytes.data() + done;
        for (std::size_t g = 0; g < count; ++g) {
            block[g] ^= MASKS[g];
        }
        done += count;
    }
}

}  // namespace radioframe
