/*
 * Writes a byte's bits, the usage text and preamble nibbles to stdout, with no line break after
 * the bits or the nibbles.
 */
#include "radioframe/print.hpp"

#include <array>
#include <cstddef>
#include <cstdio>

namespace radioframe {
namespace {

// "1010" nibbles, written a block at a time.
constexpr std::array<char, 1024> NIBBLES = []() {
    std::array<char, 1024> text{};
    for (std::size_t i = 0; i < text.size(); ++i) {
        text[i] = i % 2 == 0 ? '1' : '0';
    }
    return text;
}();

}  // namespace

void print_binary(std::uint8_t byte)
{
    std::array<char, 8> text{};
    for (std::size_t i = 0; i < text.size(); ++i) {
        // The highest bit comes first: 0xA5 gives 10100101.
        text[i] = ((byte >> (7 - i)) & 1U) != 0 ? '1' : '0';
    }
    std::fwrite(text.data(), 1, text.size(), stdout);
}

void print_usage(const char* name)
{
    // A null name becomes an empty string, since %s must not get a null pointer.
    std::printf(
        "Usage: %s <d/e> <bit sequence>\n\td - decode\n\te - encode\n"
        "\tbit sequence as string of 0 and 1.\n",
        name != nullptr ? name : "");
}

void print_preamble_nibbles(std::int32_t count)
{
    if (count <= 0) {
        return;
    }
    std::size_t left = 4 * static_cast<std::size_t>(count);
    // The block size is a multiple of 4, so the next block goes on with a '1': a count of 300 is
    // 1200 characters, written as 1024 and 176.
    while (left > 0) {
        const std::size_t chunk = left < NIBBLES.size() ? left : NIBBLES.size();
        std::fwrite(NIBBLES.data(), 1, chunk, stdout);
        left -= chunk;
    }
}

}  // namespace radioframe
