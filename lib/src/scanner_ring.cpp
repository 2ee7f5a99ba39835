// The frame scanner's input ring: the piece's units written into it as bits,
// and its bits read back.
#include <algorithm>
#include <bit>
#include <cstring>
#include <string_view>

#include "fastpath.hpp"
#include "radioframe/bittext.hpp"
#include "scanner_parts.hpp"
#include "swar.hpp"

#if RADIOFRAME_FAST_SSE2
#include <emmintrin.h>
#endif

namespace radioframe::scanner_parts {
namespace {

constexpr std::uint64_t RING_BITS = 8 * SCAN_RING_BYTES;

// The bits kept in front of the first bit still needed: a window's preamble
// and the four bytes whose counts a restarted search begins with.
constexpr std::uint64_t KEPT_IN_FRONT = 128;

std::uint32_t bit_at(const FrameScanner& s, std::uint64_t q)
{
    return (s.ring[q / 8 % SCAN_RING_BYTES] >> (7 - q % 8)) & 1U;
}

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

std::uint8_t byte_at(const FrameScanner& s, std::uint64_t q)
{
    const std::uint64_t t = q / 8;
    const auto shift = static_cast<std::uint32_t>(q % 8);
    const std::uint32_t high = s.ring[t % SCAN_RING_BYTES];
    if (shift == 0) {
        return static_cast<std::uint8_t>(high);
    }
    const std::uint32_t low = s.ring[(t + 1) % SCAN_RING_BYTES];
    return static_cast<std::uint8_t>((high << shift | low >> (8 - shift)) & 0xFFU);
}

// The run may end in either bit: a preamble that slipped by a bit is still a
// preamble.
std::int32_t preamble_run(const FrameScanner& s, std::uint64_t p)
{
    const auto limit = static_cast<std::int32_t>(std::min<std::uint64_t>(p, 32));
    if (limit == 0) {
        return 0;
    }
    std::int32_t run = 1;
    std::uint32_t expected = bit_at(s, p - 1) ^ 1U;
    while (run < limit && bit_at(s, p - 1 - static_cast<std::uint64_t>(run)) == expected) {
        ++run;
        expected ^= 1U;
    }
    return run;
}

void bytes_at(const FrameScanner& s, std::uint64_t q, std::size_t count, std::uint8_t* into)
{
    for (std::size_t j = 0; j < count; ++j) {
        into[j] = byte_at(s, q + 8 * j);
    }
}

}  // namespace radioframe::scanner_parts
