// The frame scanner's window counts: the bits of every window of the sync
// word's length that differ from it, eight windows a byte in one 64-bit word,
// and the bytes passed over whose windows cannot qualify.
#include <algorithm>
#include <array>

#include "radioframe/frame.hpp"
#include "scanner_parts.hpp"
#include "swar.hpp"

namespace radioframe::scanner_parts {
namespace {

// The sync word as 32 bits, its first bit the most significant.
constexpr std::uint32_t SYNC_BITS = std::uint32_t{SYNC_WORD[0]} << 24 |
                                    std::uint32_t{SYNC_WORD[1]} << 16 |
                                    std::uint32_t{SYNC_WORD[2]} << 8 | SYNC_WORD[3];
constexpr std::int32_t SYNC_BITS_COUNT = 32;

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

[[gnu::noinline]] void recount_wide(FrameScanner& s);

// count_windows() under the default format.
Hits count_windows_default(FrameScanner& s, std::uint64_t end)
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
    // A window that ends in one of the input's first three bytes starts
    // before its first bit: none is a sync word, and none is counted.
    const std::uint64_t from = std::min(std::max<std::uint64_t>(s.search_byte, 3), end);
    const std::int32_t limit = s.settings.sync_errors;
    const std::uint64_t to =
        limit == 0 ? skip_to_exact(s, from, end) : skip_by_counts(s, from, end, limit);
    if (to != s.search_byte) {
        s.search_byte = to;
        recount(s);
    }
    return true;
}

}  // namespace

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

Hits count_windows(FrameScanner& s, std::uint64_t end)
{
    return s.format != nullptr ? count_windows_wide(s, end) : count_windows_default(s, end);
}

Hits next_hits(FrameScanner& s, std::uint64_t whole, std::uint64_t end)
{
    if (skip(s, whole)) {
        if (s.search_byte >= whole) {
            return Hits{};
        }
        end = s.search_byte + 1;
    }
    return count_windows(s, end);
}

}  // namespace radioframe::scanner_parts

namespace radioframe {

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

}  // namespace radioframe
