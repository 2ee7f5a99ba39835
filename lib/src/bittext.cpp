#include "radioframe/bittext.hpp"

#include <array>
#include <cstring>

#include "swar.hpp"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

#if defined(__SSE2__)
// Every byte value with its bits in reverse order.
constexpr std::array<std::uint8_t, 256> REVERSED = []() {
    std::array<std::uint8_t, 256> table{};
    for (std::size_t value = 0; value < table.size(); ++value) {
        for (std::size_t i = 0; i < 8; ++i) {
            table[value] =
                static_cast<std::uint8_t>(table[value] | (((value >> i) & 1U) << (7 - i)));
        }
    }
    return table;
}();

// Turns the first `pairs` pairs of 8-character groups of `text` into bytes,
// 16 characters a step: comparing the bytes with '1' and taking the top bit
// of each gives the bits in order, character 0 in bit 0, so each half of the
// mask comes out with its bits reversed.
void pairs_to_bytes(const char* text, std::size_t pairs, std::uint8_t* frame)
{
    const __m128i one = _mm_set1_epi8('1');
    for (std::size_t p = 0; p < pairs; ++p) {
        const __m128i chars = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + 16 * p));
        const auto mask = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(chars, one)));
        frame[2 * p] = REVERSED[mask & 0xFFU];
        frame[2 * p + 1] = REVERSED[mask >> 8];
    }
}
#endif

}  // namespace

std::uint8_t str2byte(std::span<const char, 8> group)
{
    return swar::gather_bits(swar::ones_of(swar::load8(group.data())));
}

std::int32_t bitstring_to_bytes(std::string_view text, std::span<std::uint8_t> frame)
{
    const std::size_t whole = text.size() / 8;
    const std::size_t rest = text.size() % 8;
    const std::size_t n = whole + (rest >= 4 ? 1 : 0);
    if (n > frame.size()) {
        return 0;
    }

    std::size_t g = 0;
#if defined(__SSE2__)
    pairs_to_bytes(text.data(), whole / 2, frame.data());
    g = whole / 2 * 2;
#endif
    for (; g < whole; ++g) {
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

std::size_t bytes_to_bitstring(std::span<const std::uint8_t> frame, std::int32_t n,
                               std::span<char> text)
{
    const auto count = static_cast<std::size_t>(n);
    if (n < 0 || count > frame.size() || text.size() < bitstring_capacity(count)) {
        return 0;
    }

    for (std::size_t i = 0; i < count; ++i) {
        std::memcpy(text.data() + 8 * i, BYTE_TEXT[frame[i]].data(), 8);
    }
    text[8 * count] = '\0';
    return 8 * count;
}

}  // namespace radioframe
