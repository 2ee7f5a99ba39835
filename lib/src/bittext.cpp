#include "radioframe/bittext.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

#include "fastpath.hpp"
#include "forms.hpp"
#include "swar.hpp"

#if RADIOFRAME_FAST_SSE2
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

#if RADIOFRAME_FAST_SSE2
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
#endif

}  // namespace

void forms::groups_to_bytes_plain(const char* text, std::size_t groups, std::uint8_t* bytes)
{
    for (std::size_t g = 0; g < groups; ++g) {
        unsigned byte = 0;
        for (std::size_t i = 0; i < 8; ++i) {
            byte = byte << 1U | (text[8 * g + i] == '1' ? 1U : 0U);
        }
        bytes[g] = static_cast<std::uint8_t>(byte);
    }
}

void forms::groups_to_bytes_words(const char* text, std::size_t groups, std::uint8_t* bytes)
{
    for (std::size_t g = 0; g < groups; ++g) {
        bytes[g] = str2byte(std::span<const char, 8>(text + 8 * g, 8));
    }
}

#if RADIOFRAME_FAST_SSE2
// Pairs of groups 16 characters a step: comparing the bytes with '1' and
// taking the top bit of each gives the bits in order, character 0 in bit 0,
// so each half of the mask comes out with its bits reversed. An odd last
// group goes a word at a time.
void forms::groups_to_bytes_sse2(const char* text, std::size_t groups, std::uint8_t* bytes)
{
    const __m128i one = _mm_set1_epi8('1');
    const std::size_t pairs = groups / 2;
    for (std::size_t p = 0; p < pairs; ++p) {
        const __m128i chars = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + 16 * p));
        const auto mask = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(chars, one)));
        bytes[2 * p] = REVERSED[mask & 0xFFU];
        bytes[2 * p + 1] = REVERSED[mask >> 8];
    }
    groups_to_bytes_words(text + 16 * pairs, groups % 2, bytes + 2 * pairs);
}
#endif

void forms::bytes_to_text_plain(const std::uint8_t* bytes, std::size_t count, char* text)
{
    for (std::size_t i = 0; i < count; ++i) {
        std::memcpy(text + 8 * i, BYTE_TEXT[bytes[i]].data(), 8);
    }
}

#if RADIOFRAME_FAST_SSE2
// The bytes are doubled three times over (each unpacked with itself), so
// that each pair of them fills sixteen lanes, eight each; a lane whose bit
// is set becomes '1' ('0' less the -1 of the comparison), any other '0'.
void forms::bytes_to_text_sse2(const std::uint8_t* bytes, std::size_t count, char* text)
{
    const __m128i bit_of = _mm_set_epi8(1, 2, 4, 8, 16, 32, 64, -128, 1, 2, 4, 8, 16, 32, 64, -128);
    const __m128i zero = _mm_set1_epi8('0');
    const auto write_pair = [&](__m128i pair, char* into) {
        const __m128i set = _mm_cmpeq_epi8(_mm_and_si128(pair, bit_of), bit_of);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(into), _mm_sub_epi8(zero, set));
    };
    std::size_t i = 0;
    for (; i + 16 <= count; i += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i));
        const __m128i low = _mm_unpacklo_epi8(v, v);
        const __m128i high = _mm_unpackhi_epi8(v, v);
        const __m128i fours[4] = {_mm_unpacklo_epi16(low, low), _mm_unpackhi_epi16(low, low),
                                  _mm_unpacklo_epi16(high, high), _mm_unpackhi_epi16(high, high)};
        for (std::size_t q = 0; q < 4; ++q) {
            char* const into = text + 8 * i + 32 * q;
            write_pair(_mm_unpacklo_epi32(fours[q], fours[q]), into);
            write_pair(_mm_unpackhi_epi32(fours[q], fours[q]), into + 16);
        }
    }
    bytes_to_text_plain(bytes + i, count - i, text + 8 * i);
}
#endif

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

    if constexpr (fastpath::sse2) {
        forms::groups_to_bytes_sse2(text.data(), whole, frame.data());
    } else {
        forms::groups_to_bytes_words(text.data(), whole, frame.data());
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

    if constexpr (fastpath::sse2) {
        forms::bytes_to_text_sse2(frame.data(), count, text.data());
    } else {
        forms::bytes_to_text_plain(frame.data(), count, text.data());
    }
    text[8 * count] = '\0';
    return 8 * count;
}

}  // namespace radioframe

namespace radioframe {
namespace {

// Reads `size` bytes from `text` into bits[kept] on; returns the new count.
std::size_t read_bit_bytes(const std::uint8_t* text, std::size_t size, std::uint8_t* bits,
                           std::size_t kept, BitTextReader& reader)
{
    for (std::size_t i = 0; i < size; ++i) {
        const std::uint8_t c = text[i];
        ++reader.column;
        if (c == '0' || c == '1') {
            bits[kept++] = c;
        } else if (c == '\n') {
            ++reader.line;
            reader.column = 0;
        } else if (c != ' ' && c != '\t' && c != '\r' && c != '\v' && c != '\f' &&
                   !reader.refused) {
            reader.refused = true;
            reader.refused_line = reader.line;
            reader.refused_column = reader.column;
            reader.refused_byte = c;
        }
    }
    return kept;
}

}  // namespace

std::size_t forms::bit_run_plain(std::string_view text)
{
    std::size_t i = 0;
    while (i < text.size() && (text[i] == '0' || text[i] == '1')) {
        ++i;
    }
    return i;
}

std::size_t forms::bit_text_plain(std::span<const std::uint8_t> text, std::span<std::uint8_t> bits,
                                  BitTextReader& reader)
{
    return read_bit_bytes(text.data(), std::min(text.size(), bits.size()), bits.data(), 0, reader);
}

#if RADIOFRAME_FAST_SSE2
namespace {

// 0xFF in each byte of `chars` that is '0' or '1' (0x30 or 0x31: the same
// with the low bit cleared).
__m128i bit_bytes(__m128i chars)
{
    return _mm_cmpeq_epi8(_mm_and_si128(chars, _mm_set1_epi8(static_cast<char>(0xFE))),
                          _mm_set1_epi8('0'));
}

}  // namespace

std::size_t forms::bit_run_sse2(std::string_view text)
{
    std::size_t i = 0;
    for (; i + 16 <= text.size(); i += 16) {
        const __m128i chars = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + i));
        const auto bits = static_cast<std::uint32_t>(_mm_movemask_epi8(bit_bytes(chars)));
        if (bits != 0xFFFF) {
            return i + static_cast<std::size_t>(std::countr_one(bits));
        }
    }
    return i + bit_run_plain(text.substr(i));
}

// Sixteen bytes that are all '0' or '1' are stored as they are; any other sixteen are copied
// first, since the bits written may overtake them, and read byte by byte.
std::size_t forms::bit_text_sse2(std::span<const std::uint8_t> text, std::span<std::uint8_t> bits,
                                 BitTextReader& reader)
{
    const std::size_t size = std::min(text.size(), bits.size());
    std::size_t kept = 0;
    std::size_t i = 0;
    for (; i + 16 <= size; i += 16) {
        const __m128i chars = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + i));
        if (_mm_movemask_epi8(bit_bytes(chars)) == 0xFFFF) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(bits.data() + kept), chars);
            kept += 16;
            reader.column += 16;
            continue;
        }
        std::uint8_t copy[16];
        _mm_storeu_si128(reinterpret_cast<__m128i*>(copy), chars);
        kept = read_bit_bytes(copy, sizeof copy, bits.data(), kept, reader);
    }
    return read_bit_bytes(text.data() + i, size - i, bits.data(), kept, reader);
}
#endif

std::size_t bit_text_run(std::string_view text)
{
#if RADIOFRAME_FAST_SSE2
    return forms::bit_run_sse2(text);
#else
    return forms::bit_run_plain(text);
#endif
}

std::size_t read_bit_text(std::span<const std::uint8_t> text, std::span<std::uint8_t> bits,
                          BitTextReader& reader)
{
#if RADIOFRAME_FAST_SSE2
    return forms::bit_text_sse2(text, bits, reader);
#else
    return forms::bit_text_plain(text, bits, reader);
#endif
}

}  // namespace radioframe
