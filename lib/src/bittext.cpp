#include "radioframe/bittext.hpp"

#include <array>
#include <cassert>
#include <cstdio>
#include <cstring>

#include "swar.hpp"

namespace radioframe {
namespace {

// The 8 characters of every byte value, most significant bit first.
constexpr std::array<std::array<char, 8>, 256> BYTE_TEXT = []() {
    std::array<std::array<char, 8>, 256> table{};
    for (std::size_t value = 0; value < table.size(); ++value) {
        for (std::size_t i = 0; i < 8; ++i) {
            table[value][i] = ((value >> (7 - i)) & 1U) != 0 ? '1' : '0';
        }
    }
    return table;
}();

}  // namespace

std::uint8_t str2byte(std::span<const char, 8> group)
{
    return swar::gather_bits(swar::ones_of(swar::load8(group.data())));
}

void print_binary(std::uint8_t byte)
{
    std::fwrite(BYTE_TEXT[byte].data(), 1, BYTE_TEXT[byte].size(), stdout);
}

std::int32_t bitstring_to_bytes(std::string_view text, std::span<std::uint8_t> frame)
{
    const std::size_t whole = text.size() / 8;
    const std::size_t rest = text.size() % 8;
    const std::size_t n = whole + (rest >= 4 ? 1 : 0);
    assert(n <= frame.size());

    for (std::size_t g = 0; g < whole; ++g) {
        frame[g] = str2byte(std::span<const char, 8>(text.data() + 8 * g, 8));
    }
    // A last group of 4 to 7 characters is read as if zeros followed it.
    if (rest >= 4) {
        std::array<char, 8> group{};
        std::memcpy(group.data(), text.data() + 8 * whole, rest);
        frame[whole] = str2byte(group);
    }
    return static_cast<std::int32_t>(n);
}

void bytes_to_bitstring(std::span<const std::uint8_t> frame, std::int32_t n, std::span<char> text)
{
    assert(n >= 0);
    const auto count = static_cast<std::size_t>(n);
    assert(count <= frame.size() && 8 * count < text.size());

    for (std::size_t i = 0; i < count; ++i) {
        std::memcpy(text.data() + 8 * i, BYTE_TEXT[frame[i]].data(), 8);
    }
    text[8 * count] = '\0';
}

}  // namespace radioframe
