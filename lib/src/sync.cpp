#include "radioframe/sync.hpp"

#include <array>
#include <cstdio>

namespace radioframe {
namespace {

constexpr auto PATTERN_LENGTH = static_cast<std::int32_t>(SYNC_PATTERN.size());
constexpr std::int32_t SYNC_END_OFFSET = PREAMBLE_LENGTH + PATTERN_LENGTH - 1;

constexpr std::array<char, 1024> NIBBLES = []() {
    std::array<char, 1024> text{};
    for (std::size_t i = 0; i < text.size(); ++i)
        text[i] = i % 2 == 0 ? '1' : '0';
    return text;
}();

}  // namespace

std::int32_t find_preamble_start_in_bit(std::string_view text)
{
    const auto size = static_cast<std::int32_t>(text.size());
    std::int32_t matched = 0;
    for (std::int32_t i = 0; i < size; ++i) {
        // A complete match that came too early stands at the pattern's end,
        // where nothing matches: the next character is a forced mismatch.
        if (matched < PATTERN_LENGTH &&
            text[static_cast<std::size_t>(i)] == SYNC_PATTERN[static_cast<std::size_t>(matched)]) {
            ++matched;
            if (matched == PATTERN_LENGTH && i >= SYNC_END_OFFSET) {
                return i - SYNC_END_OFFSET;
            }
        } else {
            // No backing up: this character is not tried against the pattern's start.
            matched = 0;
        }
    }
    return -1;
}

void print_preamble_nibbles(std::int32_t count)
{
    if (count <= 0) {
        return;
    }
    std::size_t left = 4 * static_cast<std::size_t>(count);
    while (left > 0) {
        const std::size_t chunk = left < NIBBLES.size() ? left : NIBBLES.size();
        std::fwrite(NIBBLES.data(), 1, chunk, stdout);
        left -= chunk;
    }
}

}  // namespace radioframe
