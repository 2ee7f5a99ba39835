#include "radioframe/whitening.hpp"

#include <algorithm>
#include <array>

namespace radioframe {
namespace {

constexpr std::array<std::uint8_t, PN9_PERIOD> MASKS = pn9_masks(false);

}  // namespace

std::uint8_t pn9_mask(std::int32_t group)
{
    if (group < 0) {
        return 0;
    }
    return MASKS[static_cast<std::size_t>(group) % PN9_PERIOD];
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
