#include "radioframe/scanner.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <string_view>

#include "fastpath.hpp"
#include "plain_frame.hpp"
#include "radioframe/bittext.hpp"
#include "radioframe/frame.hpp"
#include "radioframe/scramble.hpp"
#include "radioframe/whitening.hpp"
#include "scan_forms.hpp"
#include "swar.hpp"

#if RADIOFRAME_FAST_SSE2
#include <emmintrin.h>
#endif

namespace radioframe {
namespace {

enum Stage : std::uint8_t {
    searching,  // looking for a sync word
    grouping,   // one found: looking on for a better one that overlaps it
    gathering,  // one chosen: waiting for the frame's bits
    finished,   // the input is over and every frame was reported
};

// The sync word as 32 bits, its first bit the most significant.
constexpr std::uint32_t SYNC_BITS = std::uint32_t{SYNC_WORD[0]} << 24 |
                                    std::uint32_t{SYNC_WORD[1]} << 16 |
                                    std::uint32_t{SYNC_WORD[2]} << 8 | SYNC_WORD[3];
constexpr std::int32_t SYNC_BITS_COUNT = 32;

constexpr std::uint64_t RING_BITS = 8 * SCAN_RING_BYTES;

// The bytes of the input converted at a time while searching.
constexpr std::uint64_t SEARCH_CHUNK_BYTES = 256;

// The bits kept in front of the first bit still needed: a window's preamble
// and the four bytes whose counts a restarted search begins with.
constexpr std::uint64_t KEPT_IN_FRONT = 128;

// A window is the 32 bits that end at bit e (0 the most significant) of byte
// t; it takes bits from bytes t-4 to t. COUNTS[b][j] holds, in its byte e,
// how many bits of the byte value b, standing as byte t-j, differ from the
// bits of the sync word they stand for in that window.
constexpr std::int32_t WINDOW_BYTES = 5;
using ByteCounts = std::array<std::uint64_t, WINDOW_BYTES>;
constexpr std::array<ByteCounts, 256> COUNTS = []() {
    std::array<ByteCounts, 256> counts{};
    for (std::uint32_t value = 0; value < 256; ++value) {
        for (std::int32_t j = 0; j < WINDOW_BYTES; ++j) {
            std::uint64_t lanes = 0;
            for (std::int32_t e = 0; e < 8; ++e) {
                std::uint64_t differing = 0;
                for (std::int32_t k = 0; k < 8; ++k) {
                    // Bit k of byte t-j is bit i of the window.
                    const std::int32_t i = SYNC_BITS_COUNT - 1 - e - 8 * j + k;
                    if (i < 0 || i >= SYNC_BITS_COUNT) {
                        continue;
                    }
                    const std::uint32_t have = (value >> (7 - k)) & 1U;
                    const std::uint32_t want = (SYNC_BITS >> (SYNC_BITS_COUNT - 1 - i)) & 1U;
                    differing += have ^ want;
                }
                lanes |= differing << (8 * e);
            }
            counts[value][static_cast<std::size_t>(j)] = lanes;
        }
    }
    return counts;
}();

constexpr std::uint64_t EACH_LANE = swar::EACH_BYTE;
constexpr std::uint64_t LANE_TOPS = EACH_LANE * 0x80;

// The byte e of the result is 0x80 where byte e of `counts` is at most
// `limit` (a lane holds at most 32, so adding 127 - limit carries into no
// other lane).
constexpr std::uint64_t within(std::uint64_t counts, std::int32_t limit)
{
    const std::uint64_t raise = EACH_LANE * static_cast<std::uint64_t>(127 - limit);
    return ~(counts + raise) & LANE_TOPS;
}

std::uint8_t ring_byte(const FrameScanner& s, std::uint64_t t)
{
    return s.ring[t % SCAN_RING_BYTES];
}

std::uint32_t bit_at(const FrameScanner& s, std::uint64_t q)
{
    return (s.ring[q / 8 % SCAN_RING_BYTES] >> (7 - q % 8)) & 1U;
}

// The 8 bits from bit q on, the first the most significant.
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

// The alternating bits right before bit p, counted back from p and capped
// at 32 and at the bits that exist. The run may end in either bit: a
// preamble that slipped by a bit is still a preamble.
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

// ---------------------------------------------------------------------------
// Writing the input into the ring

std::uint64_t bits_per_unit(const FrameScanner& s) { return s.form == BitForm::packed ? 8 : 1; }

std::size_t units_left(const FrameScanner& s) { return s.piece_size - s.piece_at; }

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
    const std::uint64_t low7 = EACH_LANE * 0x7F;
    return ((((word & low7) + low7) | word) >> 7) & EACH_LANE;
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

// Writes up to `wanted` bits of the piece (whole units) into the ring, as far
// as the bits still needed leave room.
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

// ---------------------------------------------------------------------------
// The search

// The counts of the windows ending in the bytes from s.search_byte on, from
// the four bytes before it.
[[gnu::noinline]] void recount_wide(FrameScanner& s);

void recount(FrameScanner& s)
{
    if (s.format != nullptr) [[unlikely]] {
        recount_wide(s);
        return;
    }
    std::array<std::uint64_t, 4> counts{};
    for (std::size_t back = 1; back <= 4 && back <= s.search_byte; ++back) {
        const ByteCounts& row = COUNTS[ring_byte(s, s.search_byte - back)];
        for (std::size_t k = 0; k + back <= 4; ++k) {
            counts[k] += row[k + back];
        }
    }
    std::copy(counts.begin(), counts.end(), s.counts);
}

// The search starts again with sync words from bit `from` on.
void resume(FrameScanner& s, std::uint64_t from)
{
    s.stage = searching;
    s.search_from = from;
    s.search_byte = from / 8;
    recount(s);
}

// The bytes behind the sync word of a frame whose extent no length byte
// gives, or -1.
std::int32_t fixed_total(const FrameScanner& s)
{
    if (s.format == nullptr || s.format->compiled.format.length != LengthRule::fixed) {
        return -1;
    }
    const FrameFormat& f = s.format->compiled.format;
    return static_cast<std::int32_t>(format_frame_bytes(f, f.fixed_bytes));
}

void choose(FrameScanner& s)
{
    s.stage = gathering;
    s.frame_length = -1;
    s.frame_total = fixed_total(s);
}

// A sync word at bit p with `errors` differing bits: taken, or compared with
// the one already taken.
void take(FrameScanner& s, std::uint64_t p, std::int32_t errors, std::uint64_t t)
{
    const std::int32_t run = preamble_run(s, p);
    if (run < s.settings.preamble_bits) {
        // Counted once for the sync words that overlap it.
        if (s.stage == searching && (s.turned_away == 0 || p >= s.last_turned_away + s.sync_bits)) {
            ++s.turned_away;
            s.last_turned_away = p;
        }
        return;
    }
    if (s.stage == searching) {
        s.stage = grouping;
        s.group_first = p;
        // With no differing bit allowed every candidate is as good as the first.
        s.group_last_byte = s.settings.sync_errors == 0 ? t : (p + 2 * s.sync_bits - 2) / 8;
    } else if (p >= s.group_first + s.sync_bits || errors >= s.frame_sync_errors) {
        return;
    }
    s.frame_offset = p;
    s.frame_body = p + s.sync_bits;
    s.frame_sync_errors = errors;
    s.frame_preamble_bits = run;
}

// The windows ending in byte t whose counts are within the limit: `hits` has
// 0x80 in byte e for the window ending at bit e, and `counts` holds in byte e
// that window's differing bits.
struct Hits {
    std::uint64_t t = 0;
    std::uint64_t counts = 0;
    std::uint64_t hits = 0;
};

// Counts the windows of byte after byte from s.search_byte on, below `end`,
// and stops behind the first byte that has a hit.
Hits count_windows(FrameScanner& s, std::uint64_t end)
{
    std::uint64_t c0 = s.counts[0];
    std::uint64_t c1 = s.counts[1];
    std::uint64_t c2 = s.counts[2];
    std::uint64_t c3 = s.counts[3];
    const std::int32_t limit = s.settings.sync_errors;
    Hits found;
    std::uint64_t t = s.search_byte;
    for (; t < end; ++t) {
        const ByteCounts& row = COUNTS[s.ring[t % SCAN_RING_BYTES]];
        const std::uint64_t total = c0 + row[0];
        c0 = c1 + row[1];
        c1 = c2 + row[2];
        c2 = c3 + row[3];
        c3 = row[4];
        const std::uint64_t hits = within(total, limit);
        if (hits != 0) {
            found = {t, total, hits};
            ++t;
            break;
        }
    }
    s.counts[0] = c0;
    s.counts[1] = c1;
    s.counts[2] = c2;
    s.counts[3] = c3;
    s.search_byte = t;
    return found;
}

// Where each byte value stands exactly for the sync word's bits, as byte
// t-3 (bits 0 to 7), t-2 (8 to 15) or t-1 (16 to 23) of the windows ending in
// byte t, all of whose bits lie in them: bit e of each is set where the
// byte's count in the window ending at bit e is 0.
constexpr std::array<std::uint32_t, 256> EXACT = []() {
    std::array<std::uint32_t, 256> exact{};
    for (std::size_t value = 0; value < 256; ++value) {
        for (std::uint32_t j = 1; j <= 3; ++j) {
            for (std::uint32_t e = 0; e < 8; ++e) {
                if (((COUNTS[value][j] >> (8 * e)) & 0xFFU) == 0) {
                    exact[value] |= 1U << (8 * (3 - j) + e);
                }
            }
        }
    }
    return exact;
}();

constexpr std::uint64_t WINDOW_END_BYTE = 0xFF0000U;

// The first byte t from `t` on, below `end`, whose windows may hold the sync
// word exactly: the three bytes all of whose bits lie in such a window stand
// exactly for their bits. The bytes are read once each, in runs up to the
// ring's end, and matched shift-and fashion: after byte u, bits 16 to 23 of
// `exact` say which windows ending in byte u + 1 have all three. Four bytes a
// step while none is a candidate; the step that finds one is taken again a
// byte at a time.
std::uint64_t skip_to_exact(const FrameScanner& s, std::uint64_t t, std::uint64_t end)
{
    if (t < 3 || t >= end) {
        return t;
    }
    std::uint64_t exact = 0;
    const auto step = [&exact](std::uint8_t byte) {
        exact = ((exact << 8) | 0xFFU) & EXACT[byte];
        return exact;
    };
    for (std::uint64_t u = t - 3; u < t; ++u) {
        step(s.ring[u % SCAN_RING_BYTES]);
    }
    while (t < end && (exact & WINDOW_END_BYTE) == 0) {
        const std::size_t at = t % SCAN_RING_BYTES;
        const std::uint64_t run = std::min<std::uint64_t>(end - t, SCAN_RING_BYTES - at);
        const std::uint8_t* const bytes = s.ring + at;
        std::uint64_t i = 0;
        // Byte t + i completes the windows ending in byte t + i + 1.
        while (i + 4 <= run) {
            const std::uint64_t kept = exact;
            std::uint64_t any = step(bytes[i]);
            any |= step(bytes[i + 1]);
            any |= step(bytes[i + 2]);
            any |= step(bytes[i + 3]);
            if ((any & WINDOW_END_BYTE) != 0) {
                exact = kept;
                break;
            }
            i += 4;
        }
        while (i < run) {
            if ((step(bytes[i++]) & WINDOW_END_BYTE) != 0) {
                break;
            }
        }
        t += i;
    }
    return t;
}

// COUNTS[b][j] for j = 1 to 3 as three tables of their own, a byte value
// indexing each directly.
using RoleCounts = std::array<std::uint64_t, 256>;
constexpr std::array<RoleCounts, 3> WHOLE_BYTE_COUNTS = []() {
    std::array<RoleCounts, 3> counts{};
    for (std::size_t value = 0; value < 256; ++value) {
        for (std::size_t j = 1; j <= 3; ++j) {
            counts[j - 1][value] = COUNTS[value][j];
        }
    }
    return counts;
}();

// The counts of the first whole byte with 127 - limit added in each lane,
// for the limits 1 to 4.
constexpr std::array<RoleCounts, SCAN_MAX_SYNC_ERRORS> RAISED_FIRST_BYTE_COUNTS = []() {
    std::array<RoleCounts, SCAN_MAX_SYNC_ERRORS> counts{};
    for (std::size_t limit = 1; limit <= counts.size(); ++limit) {
        for (std::size_t value = 0; value < 256; ++value) {
            counts[limit - 1][value] = WHOLE_BYTE_COUNTS[2][value] + EACH_LANE * (127 - limit);
        }
    }
    return counts;
}();

// The first byte t from `t` on, below `end`, whose windows may hold a sync
// word with at most `limit` (1 to 4) differing bits: the bytes t-1 to t-3, all of
// whose bits lie in such a window, differ in at most `limit` of them. Four
// bytes a step while none has such a window; the step that finds one is
// taken again a byte at a time.
std::uint64_t skip_by_counts(const FrameScanner& s, std::uint64_t t, std::uint64_t end,
                             std::int32_t limit)
{
    if (t < 3 || t >= end) {
        return t;
    }
    const RoleCounts& as_last = WHOLE_BYTE_COUNTS[0];
    const RoleCounts& as_middle = WHOLE_BYTE_COUNTS[1];
    const RoleCounts& as_first = WHOLE_BYTE_COUNTS[2];
    // The counts carry 127 - limit in each lane from the start (the first
    // byte's table has it added), so that the top bit of a lane is clear
    // exactly where it is within the limit, and the counts of four windows
    // are tested at once by ANDing them.
    const RoleCounts& as_first_raised =
        RAISED_FIRST_BYTE_COUNTS[static_cast<std::size_t>(limit - 1)];
    const std::uint64_t raise = EACH_LANE * static_cast<std::uint64_t>(127 - limit);
    const std::uint8_t b1 = s.ring[(t - 1) % SCAN_RING_BYTES];
    const std::uint8_t b2 = s.ring[(t - 2) % SCAN_RING_BYTES];
    // The counts of the whole bytes of the windows ending in byte t, t + 1 and t + 2.
    std::uint64_t c0 =
        raise + as_last[b1] + as_middle[b2] + as_first[s.ring[(t - 3) % SCAN_RING_BYTES]];
    std::uint64_t c1 = raise + as_middle[b1] + as_first[b2];
    std::uint64_t c2 = raise + as_first[b1];
    const auto step = [&](std::uint8_t byte) {
        c0 = c1 + as_last[byte];
        c1 = c2 + as_middle[byte];
        c2 = as_first_raised[byte];
        return c0;
    };
    const auto within_limit = [](std::uint64_t raised) { return (~raised & LANE_TOPS) != 0; };
    while (t < end && !within_limit(c0)) {
        const std::size_t at = t % SCAN_RING_BYTES;
        const std::uint64_t run = std::min<std::uint64_t>(end - t, SCAN_RING_BYTES - at);
        const std::uint8_t* const bytes = s.ring + at;
        std::uint64_t i = 0;
        while (i + 4 <= run) {
            const std::uint64_t k0 = c0;
            const std::uint64_t k1 = c1;
            const std::uint64_t k2 = c2;
            std::uint64_t all = step(bytes[i]);
            all &= step(bytes[i + 1]);
            all &= step(bytes[i + 2]);
            all &= step(bytes[i + 3]);
            if (within_limit(all)) {
                c0 = k0;
                c1 = k1;
                c2 = k2;
                break;
            }
            i += 4;
        }
        while (i < run) {
            if (within_limit(step(bytes[i++]))) {
                break;
            }
        }
        t += i;
    }
    return t;
}

// ---------------------------------------------------------------------------
// The search under another format: the same counts, from the format's
// tables, over as many bytes as a window of its sync word touches.

[[gnu::noinline]] void recount_wide(FrameScanner& s)
{
    const ScanFormat& f = *s.format;
    const std::size_t carried = f.window_bytes - 1;
    std::array<std::uint64_t, SCAN_MAX_WINDOW_BYTES - 1> counts{};
    for (std::size_t back = 1; back <= carried && back <= s.search_byte; ++back) {
        const auto& row = f.counts[ring_byte(s, s.search_byte - back)];
        for (std::size_t k = 0; k + back <= carried; ++k) {
            counts[k] += row[k + back];
        }
    }
    std::copy(counts.begin(), counts.end(), s.wide_counts);
}

Hits count_windows_wide(FrameScanner& s, std::uint64_t end)
{
    const ScanFormat& f = *s.format;
    const std::size_t carried = f.window_bytes - 1;
    std::array<std::uint64_t, SCAN_MAX_WINDOW_BYTES - 1> c{};
    std::copy_n(s.wide_counts, carried, c.begin());
    const std::int32_t limit = s.settings.sync_errors;
    Hits found;
    std::uint64_t t = s.search_byte;
    for (; t < end; ++t) {
        const auto& row = f.counts[s.ring[t % SCAN_RING_BYTES]];
        const std::uint64_t total = c[0] + row[0];
        for (std::size_t k = 0; k + 1 < carried; ++k) {
            c[k] = c[k + 1] + row[k + 1];
        }
        c[carried - 1] = row[carried];
        const std::uint64_t hits = within(total, limit);
        if (hits != 0) {
            found = {t, total, hits};
            ++t;
            break;
        }
    }
    std::copy_n(c.begin(), carried, s.wide_counts);
    s.search_byte = t;
    return found;
}

// The first byte t from `t` on, below `end`, whose windows may hold the
// format's sync word exactly, as skip_to_exact finds it for the default's:
// the byte standing as byte t-j for each of the whole bytes j lies in lane
// whole - j of `exact`, and lane whole - 1 says which windows ending in the
// next byte have them all.
std::uint64_t skip_to_exact_wide(const FrameScanner& s, std::uint64_t t, std::uint64_t end)
{
    const ScanFormat& f = *s.format;
    const std::uint64_t whole = f.whole_bytes;
    if (t < whole || t >= end) {
        return t;
    }
    const std::uint64_t window_end = std::uint64_t{0xFF} << (8 * (whole - 1));
    std::uint64_t exact = 0;
    const auto step = [&exact, &f](std::uint8_t byte) {
        exact = ((exact << 8) | 0xFFU) & f.exact[byte];
        return exact;
    };
    for (std::uint64_t u = t - whole; u < t; ++u) {
        step(s.ring[u % SCAN_RING_BYTES]);
    }
    while (t < end && (exact & window_end) == 0) {
        const std::size_t at = t % SCAN_RING_BYTES;
        const std::uint64_t run = std::min<std::uint64_t>(end - t, SCAN_RING_BYTES - at);
        const std::uint8_t* const bytes = s.ring + at;
        std::uint64_t i = 0;
        while (i < run) {
            if ((step(bytes[i++]) & window_end) != 0) {
                break;
            }
        }
        t += i;
    }
    return t;
}

// skip() under another format: only an exact sync word of 16 bits or more
// is skipped to; with differing bits allowed every window is counted.
bool skip_wide(FrameScanner& s, std::uint64_t end)
{
    if (s.settings.sync_errors != 0 || s.format->whole_bytes == 0) {
        return false;
    }
    const std::uint64_t to = skip_to_exact_wide(s, s.search_byte, end);
    if (to != s.search_byte) {
        s.search_byte = to;
        recount(s);
    }
    return true;
}

// Moves the search to the first byte below `end` that may hold a sync word
// and returns true, when the faster form is used.
bool skip(FrameScanner& s, std::uint64_t end)
{
    if (s.plain_forms || s.stage != searching) {
        return false;
    }
    if (s.format != nullptr) {
        return skip_wide(s, end);
    }
    const std::int32_t limit = s.settings.sync_errors;
    const std::uint64_t to = limit == 0 ? skip_to_exact(s, s.search_byte, end)
                                        : skip_by_counts(s, s.search_byte, end, limit);
    if (to != s.search_byte) {
        s.search_byte = to;
        recount(s);
    }
    return true;
}

// Takes the sync words among the hits of byte t, whose bytes have arrived
// up to bit `bits` of it (8 for the whole byte).
void take_hits(FrameScanner& s, const Hits& found, std::uint32_t bits)
{
    std::uint64_t hits = found.hits;
    if (bits < 8) {
        hits &= (std::uint64_t{1} << (8 * bits)) - 1;
    }
    for (; hits != 0; hits &= hits - 1) {
        const auto e = static_cast<std::uint32_t>(std::countr_zero(hits) / 8);
        const std::uint64_t end = 8 * found.t + e;
        if (end + 1 < s.sync_bits + s.search_from) {
            continue;
        }
        const auto errors = static_cast<std::int32_t>((found.counts >> (8 * e)) & 0xFFU);
        take(s, end + 1 - s.sync_bits, errors, found.t);
    }
}

// Searches the whole bytes that have arrived, until a frame is chosen.
void search(FrameScanner& s)
{
    const std::uint64_t whole = s.written / 8;
    while (s.search_byte < whole) {
        std::uint64_t end = s.stage == grouping ? std::min(whole, s.group_last_byte + 1) : whole;
        if (skip(s, whole)) {
            if (s.search_byte >= whole) {
                return;
            }
            end = s.search_byte + 1;
        }
        const Hits found = s.format != nullptr ? count_windows_wide(s, end) : count_windows(s, end);
        if (found.hits != 0) {
            take_hits(s, found, 8);
        }
        if (s.stage == grouping && s.search_byte > s.group_last_byte) {
            choose(s);
            return;
        }
    }
}

// At the input's end: the windows that end in its last bits, short of a byte.
void search_tail(FrameScanner& s)
{
    const auto bits = static_cast<std::uint32_t>(s.written % 8);
    const std::uint64_t t = s.search_byte;
    const Hits found = s.format != nullptr ? count_windows_wide(s, t + 1) : count_windows(s, t + 1);
    if (found.hits == 0) {
        return;
    }
    take_hits(s, found, bits);
}

// ---------------------------------------------------------------------------
// The frame

std::uint64_t body_start(const FrameScanner& s) { return s.frame_body; }

// Bytes 0 to 7 as the plain frame has them, and `count` received bytes from
// the length byte on, de-whitened, in s.raw.
void gather(FrameScanner& s, std::int32_t count)
{
    std::memset(s.raw, PREAMBLE_BYTE, PREAMBLE_BYTES);
    std::memcpy(s.raw + PREAMBLE_BYTES, SYNC_WORD.data(), SYNC_WORD.size());
    const auto bytes = static_cast<std::size_t>(count);
    for (std::size_t j = 0; j < bytes; ++j) {
        s.raw[LENGTH_BYTE + j] = byte_at(s, body_start(s) + 8 * j);
    }
    xor_lfsr_bytes(std::span<std::uint8_t>(s.raw + LENGTH_BYTE, bytes));
}

void describe(const FrameScanner& s, ScannedFrame& frame)
{
    frame = ScannedFrame{};
    frame.offset = s.frame_offset;
    frame.preamble_bits = s.frame_preamble_bits;
    frame.sync_errors = s.frame_sync_errors;
}

// Decodes the whole frame that has arrived, as framecodec decodes it.
void report_whole(FrameScanner& s, ScannedFrame& frame)
{
    const std::int32_t n = s.frame_length + LENGTH_BYTE + 3;
    gather(s, n - LENGTH_BYTE);
    const std::span<const std::uint8_t> raw(s.raw);
    const std::span<std::uint8_t> plain(s.plain);
    std::memcpy(s.plain, s.raw, static_cast<std::size_t>(n));

    describe(s, frame);
    frame.bytes = n;
    frame.length_byte = s.frame_length;
    frame.has_check = true;
    const FrameCheck check = check_and_descramble(raw, plain, n);
    frame.check_received = check.received;
    frame.check_computed = check.computed;
    frame.valid = check.valid;
    frame.frame = plain.first(static_cast<std::size_t>(n));
    frame.payload = payload_region(plain, n);

    const std::uint64_t end = body_start(s) + 8 * static_cast<std::uint64_t>(n - LENGTH_BYTE);
    resume(s, frame.valid ? end : body_start(s));
}

// Reports the frame the input ended inside, with the whole bytes received.
void report_truncated(FrameScanner& s, ScannedFrame& frame)
{
    const auto count = static_cast<std::int32_t>((s.written - body_start(s)) / 8);
    gather(s, count);
    describe(s, frame);
    frame.bytes = LENGTH_BYTE + count;
    frame.truncated = true;
    std::memcpy(s.plain, s.raw, static_cast<std::size_t>(frame.bytes));
    if (count > 0) {
        const std::int32_t n = s.raw[LENGTH_BYTE] + LENGTH_BYTE + 3;
        frame.length_byte = s.raw[LENGTH_BYTE];
        // Descrambled as the whole frame would be: the bytes not received are zeros
        // and change none of those before them.
        std::memset(s.raw + frame.bytes, 0, static_cast<std::size_t>(n - frame.bytes));
        descramble_payload(s.raw, s.plain, n);
        // The check sequence's bytes are not scrambled: they stay as received.
        for (std::int32_t i = n - CHECK_SEQUENCE_BYTES; i < frame.bytes; ++i) {
            s.plain[i] = s.raw[i];
        }
        const std::int32_t payload_end = std::min(frame.bytes, n - CHECK_SEQUENCE_BYTES);
        if (payload_end > LENGTH_BYTE + 1) {
            frame.payload = std::span<const std::uint8_t>(
                s.plain + LENGTH_BYTE + 1, static_cast<std::size_t>(payload_end - LENGTH_BYTE - 1));
        }
    }
    frame.frame = std::span<const std::uint8_t>(s.plain, static_cast<std::size_t>(frame.bytes));
    resume(s, body_start(s));
}

// ---------------------------------------------------------------------------
// The frame under another format

// The frame's bytes behind the sync word, from its de-whitened length byte.
std::int32_t total_from_length(const FrameFormat& f, std::uint8_t length)
{
    const std::size_t check = check_bytes(f);
    if (f.length == LengthRule::byte) {
        return static_cast<std::int32_t>(1 + std::size_t{length} + check);
    }
    // Counting the check sequence too: a count short of it still holds it.
    return static_cast<std::int32_t>(1 + std::max<std::size_t>(length, check));
}

// `count` received bytes behind the sync word, as received, in s.raw.
void gather_wide(FrameScanner& s, std::size_t count)
{
    for (std::size_t j = 0; j < count; ++j) {
        s.raw[j] = byte_at(s, body_start(s) + 8 * j);
    }
}

void report_whole_wide(FrameScanner& s, ScannedFrame& frame)
{
    const auto n = static_cast<std::size_t>(s.frame_total);
    gather_wide(s, n);
    const CheckedBody body = check_format_body(s.format->compiled, std::span(s.raw, n),
                                               std::span(s.plain, n), std::span(s.work));
    describe(s, frame);
    frame.bytes = s.frame_total;
    frame.length_byte = body.length_byte;
    frame.has_check = check_bytes(s.format->compiled.format) != 0;
    frame.check_received = body.check_received;
    frame.check_computed = body.check_computed;
    frame.valid = body.valid;
    frame.frame = std::span<const std::uint8_t>(s.plain, n);
    frame.payload = frame.frame.subspan(
        body.bytes - check_bytes(s.format->compiled.format) - body.payload_bytes,
        body.payload_bytes);
    const std::uint64_t end = body_start(s) + 8 * static_cast<std::uint64_t>(n);
    resume(s, frame.valid ? end : body_start(s));
}

// The frame the input ended inside: its whole bytes received, made plain as
// the whole frame would be (the bytes not received taken as de-whitened
// zeros, which change none of those before them).
void report_truncated_wide(FrameScanner& s, ScannedFrame& frame)
{
    const FrameFormat& f = s.format->compiled.format;
    const auto count = static_cast<std::size_t>((s.written - body_start(s)) / 8);
    gather_wide(s, count);
    describe(s, frame);
    frame.bytes = static_cast<std::int32_t>(count);
    frame.truncated = true;
    std::int32_t total = s.frame_total;
    if (total < 0 && count > 0) {
        const auto length = static_cast<std::uint8_t>(
            s.raw[0] ^ (f.whitening == Whitening::none ? 0 : s.format->compiled.masks[0]));
        total = total_from_length(f, length);
    }
    if (total >= 0) {
        const auto n = static_cast<std::size_t>(total);
        for (std::size_t j = count; j < n; ++j) {
            s.raw[j] = f.whitening == Whitening::none ? 0 : s.format->compiled.masks[j];
        }
        const CheckedBody body = check_format_body(s.format->compiled, std::span(s.raw, n),
                                                   std::span(s.plain, n), std::span(s.work));
        frame.length_byte = body.length_byte;
        const std::size_t payload_at = body.bytes - check_bytes(f) - body.payload_bytes;
        if (count > payload_at) {
            frame.payload = std::span<const std::uint8_t>(
                s.plain + payload_at, std::min(count - payload_at, body.payload_bytes));
        }
    }
    frame.frame = std::span<const std::uint8_t>(s.plain, count);
    resume(s, body_start(s));
}

// A format whose frames are the default's (its preamble, which the scanner
// never reads, aside).
bool frames_as_default(const FrameFormat& format)
{
    FrameFormat same = format;
    same.preamble = DEFAULT_FORMAT.preamble;
    return same == DEFAULT_FORMAT;
}

}  // namespace

void scan_format_make(ScanFormat& scan, const FrameFormat& format)
{
    scan.compiled = compile_format(format);
    const std::uint32_t n = format.sync.bits;
    scan.window_bytes = (n + 6) / 8 + 1;
    scan.whole_bytes = n >= 8 ? (n - 8) / 8 : 0;
    const std::uint64_t sync = format.sync.value;
    for (std::uint32_t value = 0; value < 256; ++value) {
        auto& row = scan.counts[value];
        row.fill(0);
        for (std::uint32_t j = 0; j < scan.window_bytes; ++j) {
            std::uint64_t lanes = 0;
            for (std::uint32_t e = 0; e < 8; ++e) {
                std::uint64_t differing = 0;
                for (std::uint32_t k = 0; k < 8; ++k) {
                    // Bit k of byte t-j is bit i of the window.
                    const auto i = static_cast<std::int64_t>(n) - 1 - e - 8 * j + k;
                    if (i < 0 || i >= static_cast<std::int64_t>(n)) {
                        continue;
                    }
                    const std::uint64_t have = (value >> (7 - k)) & 1U;
                    const std::uint64_t want =
                        (sync >> (n - 1 - static_cast<std::uint64_t>(i))) & 1U;
                    differing += have ^ want;
                }
                lanes |= differing << (8 * e);
            }
            row[j] = lanes;
        }
        std::uint64_t exact = 0;
        for (std::uint32_t j = 1; j <= scan.whole_bytes; ++j) {
            for (std::uint32_t e = 0; e < 8; ++e) {
                if (((row[j] >> (8 * e)) & 0xFFU) == 0) {
                    exact |= std::uint64_t{1} << (8 * (scan.whole_bytes - j) + e);
                }
            }
        }
        scan.exact[value] = exact;
    }
}

void scan_use_plain_forms(FrameScanner& scanner, bool plain) { scanner.plain_forms = plain; }

bool scan_settings_valid(const ScanSettings& settings)
{
    return settings.preamble_bits >= 0 && settings.preamble_bits <= SCAN_MAX_PREAMBLE_BITS &&
           settings.sync_errors >= 0 && settings.sync_errors <= SCAN_MAX_SYNC_ERRORS &&
           (settings.format == nullptr || format_valid(settings.format->compiled.format));
}

bool scan_start(FrameScanner& scanner, const ScanSettings& settings, BitForm form)
{
    scanner.settings = settings;
    scanner.form = form;
    scanner.usable = scan_settings_valid(settings);
    scanner.piece = nullptr;
    scanner.piece_size = 0;
    scanner.piece_at = 0;
    scanner.finishing = false;
    scanner.written = 0;
    scanner.stage = scanner.usable ? searching : finished;
    scanner.search_byte = 0;
    scanner.search_from = 0;
    std::fill(std::begin(scanner.counts), std::end(scanner.counts), 0);
    scanner.frame_length = -1;
    scanner.turned_away = 0;
    scanner.last_turned_away = 0;
    scanner.format = nullptr;
    scanner.sync_bits = 32;
    if (scanner.usable && settings.format != nullptr &&
        !frames_as_default(settings.format->compiled.format)) {
        scanner.format = settings.format;
        scanner.sync_bits = settings.format->compiled.format.sync.bits;
        std::fill(std::begin(scanner.wide_counts), std::end(scanner.wide_counts), 0);
    }
    scanner.frame_total = fixed_total(scanner);
    if (scanner.usable && settings.after_sync) {
        // The first frame starts at the first bit, its sync word matched before it.
        scanner.stage = gathering;
        scanner.frame_offset = 0;
        scanner.frame_body = 0;
        scanner.frame_preamble_bits = 0;
        scanner.frame_sync_errors = 0;
    }
    return scanner.usable;
}

void scan_feed(FrameScanner& scanner, std::span<const std::uint8_t> piece)
{
    scanner.piece = piece.data();
    scanner.piece_size = piece.size();
    scanner.piece_at = 0;
}

void scan_finish(FrameScanner& scanner) { scanner.finishing = true; }

std::uint64_t scan_turned_away(const FrameScanner& scanner) { return scanner.turned_away; }

ScanStep scan_next(FrameScanner& s, ScannedFrame& frame)
{
    for (;;) {
        if (s.stage == finished) {
            return ScanStep::done;
        }
        if (s.stage == gathering && s.format != nullptr) {
            // The length byte first, where the format has one, then the rest.
            const std::uint64_t needed =
                body_start(s) +
                8 * static_cast<std::uint64_t>(s.frame_total >= 0 ? s.frame_total : 1);
            if (s.frame_total < 0 && s.written >= needed) {
                const FrameFormat& f = s.format->compiled.format;
                const std::uint8_t mask =
                    f.whitening == Whitening::none ? 0 : s.format->compiled.masks[0];
                s.frame_total = total_from_length(
                    f, static_cast<std::uint8_t>(byte_at(s, body_start(s)) ^ mask));
                continue;
            }
            if (s.written >= needed) {
                report_whole_wide(s, frame);
                return ScanStep::frame;
            }
            if (units_left(s) > 0) {
                fill(s, needed - s.written);
                continue;
            }
            if (!s.finishing) {
                return ScanStep::need_more;
            }
            if (s.written == 0) {
                s.stage = finished;
                continue;
            }
            report_truncated_wide(s, frame);
            return ScanStep::frame;
        }
        if (s.stage == gathering) {
            // The length byte first, then the rest of the frame.
            std::uint64_t needed = body_start(s) + 8;
            if (s.frame_length >= 0) {
                needed += 8 * static_cast<std::uint64_t>(s.frame_length + 2);
            } else if (s.written >= needed) {
                s.frame_length = byte_at(s, body_start(s)) ^ pn9_mask(0);
                continue;
            }
            if (s.written >= needed) {
                report_whole(s, frame);
                return ScanStep::frame;
            }
            if (units_left(s) > 0) {
                fill(s, needed - s.written);
                continue;
            }
            if (!s.finishing) {
                return ScanStep::need_more;
            }
            if (s.written == 0) {
                // An input of no bits at all holds no frame, even behind a sync word.
                s.stage = finished;
                continue;
            }
            report_truncated(s, frame);
            return ScanStep::frame;
        }
        // Searching, or looking on behind the first sync word found.
        if (s.search_byte < s.written / 8) {
            search(s);
            continue;
        }
        if (units_left(s) > 0) {
            fill(s, 8 * SEARCH_CHUNK_BYTES);
            continue;
        }
        if (!s.finishing) {
            return ScanStep::need_more;
        }
        // The input is over: the windows that end in its last bits, then the
        // best sync word of a group cut short, then done.
        if (s.search_byte == s.written / 8 && s.written % 8 != 0) {
            search_tail(s);
            continue;
        }
        if (s.stage == grouping) {
            choose(s);
            continue;
        }
        s.stage = finished;
    }
}

}  // namespace radioframe
