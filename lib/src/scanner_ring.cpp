// The frame scanner's input ring: the piece's units written into it as bits,
// and its bits read back.
#include <algorithm>
#include <bit>
#include <cstring>
#include <string_view>

#include "fastpath.hpp"
#include "forms.hpp"
#include "radioframe/bittext.hpp"
#include "scanner_parts.hpp"
#include "swar.hpp"

#if RADIOFRAME_FAST_SSE2
#include <emmintrin.h>
#endif

namespace radioframe {
namespace {

static_assert(std::has_single_bit(SCAN_RING_BYTES));

// The place of stream byte `t` in the ring, whose size is a power of two.
constexpr std::size_t ring_index(std::span<const std::uint8_t> ring, std::uint64_t t)
{
    return static_cast<std::size_t>(t & (ring.size() - 1));
}

std::uint32_t ring_bit(std::span<const std::uint8_t> ring, std::uint64_t q)
{
    return (ring[ring_index(ring, q / 8)] >> (7 - q % 8)) & 1U;
}

std::uint8_t ring_byte_from(std::span<const std::uint8_t> ring, std::uint64_t q)
{
    const std::uint64_t t = q / 8;
    const auto shift = static_cast<std::uint32_t>(q % 8);
    const std::uint32_t high = ring[ring_index(ring, t)];
    if (shift == 0) {
        return static_cast<std::uint8_t>(high);
    }
    const std::uint32_t low = ring[ring_index(ring, t + 1)];
    return static_cast<std::uint8_t>((high << shift | low >> (8 - shift)) & 0xFFU);
}

// Bytes 0 to 7 from `bytes` as one word, byte 0 the most significant
// (compilers make one load of it, and a byte swap where the machine's order
// is the other).
std::uint64_t load_high_first(const std::uint8_t* bytes)
{
    const auto byte = [bytes](int i) { return std::uint64_t{bytes[i]} << (56 - 8 * i); };
    return byte(0) | byte(1) | byte(2) | byte(3) | byte(4) | byte(5) | byte(6) | byte(7);
}

// The first `count` (below 8) bytes of the word, the most significant first.
void store_first(std::uint64_t word, std::size_t count, std::uint8_t* bytes)
{
    for (std::size_t i = 0; i < count; ++i, word <<= 8) {
        bytes[i] = static_cast<std::uint8_t>(word >> 56);
    }
}

void store_high_first(std::uint64_t word, std::uint8_t* bytes)
{
    for (int i = 0; i < 8; ++i) {
        bytes[i] = static_cast<std::uint8_t>(word >> (56 - 8 * i));
    }
}

}  // namespace
}  // namespace radioframe

namespace radioframe::scanner_parts {
namespace {

constexpr std::uint64_t RING_BITS = 8 * SCAN_RING_BYTES;

// The bits kept in front of the first bit still needed: a window's preamble
// and the four bytes whose counts a restarted search begins with.
constexpr std::uint64_t KEPT_IN_FRONT = 128;

std::uint64_t bits_per_unit(const FrameScanner& s) { return s.form == BitForm::packed ? 8 : 1; }

std::uint32_t unit_bit(const FrameScanner& s, std::uint8_t unit)
{
    if (s.form == BitForm::text) {
        return unit == '1' ? 1U : 0U;
    }
    return unit != 0 ? 1U : 0U;
}

void put_bit(FrameScanner& s, std::uint32_t bit)
{
    const auto shift = static_cast<std::uint32_t>(s.written % 8);
    std::uint8_t& byte = s.ring[s.written / 8 % SCAN_RING_BYTES];
    if (shift == 0) {
        byte = 0;
    }
    byte = static_cast<std::uint8_t>(byte | bit << (7 - shift));
    ++s.written;
}

// 0x01 in every byte of the word that is not zero.
constexpr std::uint64_t nonzero_bytes(std::uint64_t word)
{
    const std::uint64_t low7 = swar::EACH_BYTE * 0x7F;
    return ((((word & low7) + low7) | word) >> 7) & swar::EACH_BYTE;
}

#if RADIOFRAME_FAST_SSE2
// Byte k of `bits` into bytes[k]: machines with SSE2 store the low byte first.
void store_bytes(std::uint64_t bits, std::uint8_t* bytes)
{
    static_assert(std::endian::native == std::endian::little);
    std::memcpy(bytes, &bits, sizeof bits);
}

// Converts `groups` groups of 64 characters of text or unpacked bytes from
// `from` into 8 bytes each at `into`, unit 8k + j as bit 7 - j of byte k:
// compared 16 at a time, the top bit of each taken, and the bits of every
// byte then put in reverse order.
template <BitForm form>
void units_to_bytes_sse2(const std::uint8_t* from, std::size_t groups, std::uint8_t* into)
{
    const __m128i match = form == BitForm::text ? _mm_set1_epi8('1') : _mm_setzero_si128();
    for (std::size_t g = 0; g < groups; ++g, from += 64, into += 8) {
        std::uint64_t bits = 0;
        for (int i = 0; i < 4; ++i) {
            const __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + 16 * i));
            const auto matches =
                static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(units, match)));
            bits |= std::uint64_t{matches} << (16 * i);
        }
        if constexpr (form == BitForm::unpacked) {
            bits = ~bits;  // the bytes that are not zero
        }
        bits = ((bits >> 1) & 0x5555555555555555ULL) | ((bits & 0x5555555555555555ULL) << 1);
        bits = ((bits >> 2) & 0x3333333333333333ULL) | ((bits & 0x3333333333333333ULL) << 2);
        bits = ((bits >> 4) & 0x0F0F0F0F0F0F0F0FULL) | ((bits & 0x0F0F0F0F0F0F0F0FULL) << 4);
        store_bytes(bits, into);
    }
}
#endif

// Converts `run` bytes of bits of text or unpacked bytes from `from` into
// `into`, a word at a time: the plain form.
void units_to_bytes_plain(const std::uint8_t* from, std::size_t run, BitForm form,
                          std::uint8_t* into)
{
    if (form == BitForm::text) {
        bitstring_to_bytes(std::string_view(reinterpret_cast<const char*>(from), 8 * run),
                           std::span<std::uint8_t>(into, run));
        return;
    }
    for (std::size_t i = 0; i < run; ++i) {
        const auto* chars = reinterpret_cast<const char*>(from + 8 * i);
        into[i] = swar::gather_bits(nonzero_bytes(swar::load8(chars)));
    }
}

// Converts `count` whole bytes of bits from the piece into the ring, whose
// next bit starts a byte.
void put_bytes(FrameScanner& s, std::uint64_t count)
{
    while (count > 0) {
        const std::size_t at = s.written / 8 % SCAN_RING_BYTES;
        const std::size_t run =
            static_cast<std::size_t>(std::min<std::uint64_t>(count, SCAN_RING_BYTES - at));
        std::uint8_t* const into = s.ring + at;
        const std::uint8_t* const from = s.piece + s.piece_at;
        if (s.form == BitForm::packed) {
            std::memcpy(into, from, run);
            s.piece_at += run;
        } else {
            std::size_t done = 0;
#if RADIOFRAME_FAST_SSE2
            if (!s.plain_forms) {
                done = run / 8 * 8;
                if (s.form == BitForm::text) {
                    units_to_bytes_sse2<BitForm::text>(from, run / 8, into);
                } else {
                    units_to_bytes_sse2<BitForm::unpacked>(from, run / 8, into);
                }
            }
#endif
            units_to_bytes_plain(from + 8 * done, run - done, s.form, into + done);
            s.piece_at += 8 * run;
        }
        s.written += 8 * run;
        count -= run;
    }
}

// The first bit the scanner still needs.
std::uint64_t first_needed(const FrameScanner& s)
{
    std::uint64_t needed = 8 * s.search_byte;
    if (s.stage == grouping) {
        needed = s.group_first;
    } else if (s.stage == gathering) {
        needed = s.frame_offset;
    }
    return needed > KEPT_IN_FRONT ? needed - KEPT_IN_FRONT : 0;
}

}  // namespace

void fill(FrameScanner& s, std::uint64_t wanted)
{
    // A byte to spare for the packed form's rounding up; the bits needed
    // never come near the ring's size, whose bound is the largest frame.
    const std::uint64_t used = s.written - first_needed(s) + 8;
    const std::uint64_t room = used < RING_BITS ? RING_BITS - used : 0;
    const std::uint64_t per_unit = bits_per_unit(s);
    std::uint64_t units =
        std::min<std::uint64_t>(units_left(s), (std::min(wanted, room) + per_unit - 1) / per_unit);
    if (per_unit == 8) {
        put_bytes(s, units);
        return;
    }
    for (; units > 0 && s.written % 8 != 0; --units) {
        put_bit(s, unit_bit(s, s.piece[s.piece_at++]));
    }
    put_bytes(s, units / 8);
    for (units %= 8; units > 0; --units) {
        put_bit(s, unit_bit(s, s.piece[s.piece_at++]));
    }
}

std::uint8_t byte_at(const FrameScanner& s, std::uint64_t q) { return ring_byte_from(s.ring, q); }

void bytes_at(const FrameScanner& s, std::uint64_t q, std::size_t count, std::uint8_t* into)
{
    if (s.plain_forms) {
        forms::ring_bytes_plain(s.ring, q, count, into);
    } else {
        forms::ring_bytes_words(s.ring, q, count, into);
    }
}

std::int32_t preamble_run(const FrameScanner& s, std::uint64_t p)
{
    return s.plain_forms ? forms::alternating_run_plain(s.ring, p)
                         : forms::alternating_run_word(s.ring, p);
}

}  // namespace radioframe::scanner_parts

namespace radioframe {

std::int32_t forms::alternating_run_plain(std::span<const std::uint8_t> ring, std::uint64_t p)
{
    const auto limit = static_cast<std::int32_t>(std::min<std::uint64_t>(p, 32));
    if (limit == 0) {
        return 0;
    }
    std::int32_t run = 1;
    std::uint32_t expected = ring_bit(ring, p - 1) ^ 1U;
    while (run < limit && ring_bit(ring, p - 1 - static_cast<std::uint64_t>(run)) == expected) {
        ++run;
        expected ^= 1U;
    }
    return run;
}

// The five bytes up to the one holding bit p-1 (those before the first
// byte as zeros) in one word, shifted so that bit p-1 is its lowest: bit i
// of `changes` is set where bits p-1-i and p-2-i differ, and the run is
// the ones at its bottom, and one.
std::int32_t forms::alternating_run_word(std::span<const std::uint8_t> ring, std::uint64_t p)
{
    const auto limit = static_cast<std::int32_t>(std::min<std::uint64_t>(p, 32));
    if (limit == 0) {
        return 0;
    }
    const std::uint64_t last = (p - 1) / 8;
    std::uint64_t word = 0;
    for (std::uint64_t back = 5; back-- > 0;) {
        word = word << 8 | (last >= back ? ring[ring_index(ring, last - back)] : 0U);
    }
    word >>= 7 - (p - 1) % 8;
    const std::uint64_t changes = (word ^ (word >> 1)) & 0x7FFFFFFFU;
    return std::min(std::countr_one(changes) + 1, limit);
}

void forms::ring_bytes_plain(std::span<const std::uint8_t> ring, std::uint64_t q, std::size_t count,
                             std::uint8_t* into)
{
    for (std::size_t j = 0; j < count; ++j) {
        into[j] = ring_byte_from(ring, q + 8 * j);
    }
}

// Where the nine bytes that eight bytes of bits span lie in one run of the
// ring, a word of them is shifted by the bits q stands into its byte (the
// last word of the frame only partly stored); the bytes near the ring's end
// go one at a time from the run, and the one that crosses it from both of
// its ends.
void forms::ring_bytes_words(std::span<const std::uint8_t> ring, std::uint64_t q, std::size_t count,
                             std::uint8_t* into)
{
    const auto shift = static_cast<std::uint32_t>(q % 8);
    const std::uint8_t* const bytes = ring.data();
    std::size_t j = 0;
    while (j < count) {
        std::uint64_t at = ring_index(ring, q / 8 + j);
        for (; j < count && at + 8 < ring.size(); j += 8, at += 8) {
            std::uint64_t word = load_high_first(bytes + at);
            if (shift != 0) {
                word = word << shift | std::uint64_t{bytes[at + 8]} >> (8 - shift);
            }
            if (j + 8 > count) {
                store_first(word, count - j, into + j);
                j = count;
                break;
            }
            store_high_first(word, into + j);
        }
        for (; j < count && at + 1 < ring.size(); ++j, ++at) {
            const std::uint32_t pair = std::uint32_t{bytes[at]} << 8 | bytes[at + 1];
            into[j] = static_cast<std::uint8_t>((pair << shift) >> 8);
        }
        if (j < count) {
            into[j] = ring_byte_from(ring, q + 8 * j);
            ++j;
        }
    }
}

}  // namespace radioframe
