#include "radioframe/sync.hpp"

#include <array>
#include <cstdio>

namespace radioframe {
namespace {

constexpr std::size_t SYNC_END_OFFSET = PREAMBLE_LENGTH + SYNC_PATTERN.size() - 1;

// The character each count of matched characters expects next, as an
// unsigned value, and behind the whole pattern one that no character equals.
constexpr std::array<int, SYNC_PATTERN.size() + 1> EXPECTED = []() {
    std::array<int, SYNC_PATTERN.size() + 1> expected{};
    for (std::size_t i = 0; i < SYNC_PATTERN.size(); ++i) {
        expected[i] = static_cast<unsigned char>(SYNC_PATTERN[i]);
    }
    expected[SYNC_PATTERN.size()] = -1;
    return expected;
}();

constexpr std::array<char, 1024> NIBBLES = []() {
    std::array<char, 1024> text{};
    for (std::size_t i = 0; i < text.size(); ++i)
        text[i] = i % 2 == 0 ? '1' : '0';
    return text;
}();

}  // namespace

std::int32_t find_preamble_start_in_bit(std::string_view text)
{
    std::size_t matched = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A complete match that came too early stands at the pattern's end,
        // where nothing matches: the next character is a forced mismatch.
        if (static_cast<unsigned char>(text[i]) == EXPECTED[matched]) {
            ++matched;
            if (matched == SYNC_PATTERN.size() && i >= SYNC_END_OFFSET) {
                return static_cast<std::int32_t>(i - SYNC_END_OFFSET);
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
