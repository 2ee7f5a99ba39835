#include "radioframe/scanner.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <string_view>

#include "radioframe/bittext.hpp"
#include "radioframe/crc.hpp"
#include "radioframe/frame.hpp"
#include "radioframe/scramble.hpp"
#include "radioframe/whitening.hpp"
#include "swar.hpp"

namespace radioframe {
namespace {

enum Stage : std::uint8_t {
    searching,  // looking for a sync word
    grouping,   // one found: looking on for a better one that overlaps it
    gathering,  // one chosen: waiting for the frame's bits
    finished,   // the input is over and every frame was reported
};

// The sync word as 32 bits, its first bit the most significant.
constexpr std::uint32_t SYNC_BITS = 0xE9CAE9CAU;
constexpr std::int32_t SYNC_BITS_COUNT = 32;

constexpr std::uint64_t RING_BITS = 8 * SCAN_RING_BYTES;

// The bytes of the input converted at a time while searching.
constexpr std::uint64_t SEARCH_CHUNK_BYTES = 64;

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

// The alternating bits right before bit p, the last of them a 0, counted
// back from p and capped at 32 and at the bits that exist.
std::int32_t preamble_run(const FrameScanner& s, std::uint64_t p)
{
    const auto limit = static_cast<std::int32_t>(std::min<std::uint64_t>(p, 32));
    std::int32_t run = 0;
    std::uint32_t expected = 0;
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
        switch (s.form) {
            case BitForm::packed:
                std::memcpy(into, from, run);
                s.piece_at += run;
                break;
            case BitForm::text:
                bitstring_to_bytes(std::string_view(reinterpret_cast<const char*>(from), 8 * run),
                                   std::span<std::uint8_t>(into, run));
                s.piece_at += 8 * run;
                break;
            case BitForm::unpacked:
                for (std::size_t i = 0; i < run; ++i) {
                    const auto* chars = reinterpret_cast<const char*>(from + 8 * i);
                    into[i] = swar::gather_bits(nonzero_bytes(swar::load8(chars)));
                }
                s.piece_at += 8 * run;
                break;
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
    const std::uint64_t room = RING_BITS - (s.written - first_needed(s)) - 8;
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

// The search starts again with sync words from bit `from` on.
void resume(FrameScanner& s, std::uint64_t from)
{
    s.stage = searching;
    s.search_from = from;
    s.search_byte = from / 8;
    // The counts of the windows ending in the next bytes, from the four bytes before.
    std::array<std::uint64_t, 4> counts{};
    for (std::size_t back = 1; back <= 4 && back <= s.search_byte; ++back) {
        const ByteCounts& row = COUNTS[ring_byte(s, s.search_byte - back)];
        for (std::size_t k = 0; k + back <= 4; ++k) {
            counts[k] += row[k + back];
        }
    }
    std::copy(counts.begin(), counts.end(), s.counts);
}

void choose(FrameScanner& s)
{
    s.stage = gathering;
    s.frame_length = -1;
}

// A sync word at bit p with `errors` differing bits: taken, or compared with
// the one already taken.
void take(FrameScanner& s, std::uint64_t p, std::int32_t errors, std::uint64_t t)
{
    const std::int32_t run = preamble_run(s, p);
    if (run < s.settings.preamble_bits) {
        return;
    }
    if (s.stage == searching) {
        s.stage = grouping;
        s.group_first = p;
        // With no differing bit allowed every candidate is as good as the first.
        s.group_last_byte = s.settings.sync_errors == 0 ? t : (p + 2 * SYNC_BITS_COUNT - 2) / 8;
    } else if (p >= s.group_first + SYNC_BITS_COUNT || errors >= s.frame_sync_errors) {
        return;
    }
    s.frame_offset = p;
    s.frame_sync_errors = errors;
    s.frame_preamble_bits = run;
}

// Compares the windows that end in byte t, whose bytes have arrived up to bit
// `bits` of it (8 for the whole byte), with the sync word.
void search_byte(FrameScanner& s, std::uint64_t t, std::uint32_t bits)
{
    const ByteCounts& row = COUNTS[ring_byte(s, t)];
    const std::uint64_t total = s.counts[0] + row[0];
    s.counts[0] = s.counts[1] + row[1];
    s.counts[1] = s.counts[2] + row[2];
    s.counts[2] = s.counts[3] + row[3];
    s.counts[3] = row[4];
    std::uint64_t hits = within(total, s.settings.sync_errors);
    if (bits < 8) {
        hits &= (std::uint64_t{1} << (8 * bits)) - 1;
    }
    for (; hits != 0; hits &= hits - 1) {
        const auto e = static_cast<std::uint32_t>(std::countr_zero(hits) / 8);
        const std::uint64_t end = 8 * t + e;
        if (end + 1 < SYNC_BITS_COUNT + s.search_from) {
            continue;
        }
        const auto errors = static_cast<std::int32_t>((total >> (8 * e)) & 0xFFU);
        take(s, end + 1 - SYNC_BITS_COUNT, errors, t);
    }
}

// Searches the whole bytes that have arrived, until a frame is chosen.
void search(FrameScanner& s)
{
    const std::uint64_t whole = s.written / 8;
    while (s.search_byte < whole) {
        const std::uint64_t t = s.search_byte++;
        search_byte(s, t, 8);
        if (s.stage == grouping && t >= s.group_last_byte) {
            choose(s);
            return;
        }
    }
}

// ---------------------------------------------------------------------------
// The frame

std::uint64_t body_start(const FrameScanner& s) { return s.frame_offset + SYNC_BITS_COUNT; }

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
    frame.check_received = read_check_sequence(raw, n);
    frame.check_computed = crc(checked_region(raw, n));
    frame.valid = frame.check_received == frame.check_computed;
    descramble_payload(raw, plain, n);
    write_check_sequence(plain, n,
                         frame.valid ? crc(checked_region(plain, n)) : CHECK_FAILED_MARKER);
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

}  // namespace

bool scan_settings_valid(const ScanSettings& settings)
{
    return settings.preamble_bits >= 0 && settings.preamble_bits <= SCAN_MAX_PREAMBLE_BITS &&
           settings.sync_errors >= 0 && settings.sync_errors <= SCAN_MAX_SYNC_ERRORS;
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
    return scanner.usable;
}

void scan_feed(FrameScanner& scanner, std::span<const std::uint8_t> piece)
{
    scanner.piece = piece.data();
    scanner.piece_size = piece.size();
    scanner.piece_at = 0;
}

void scan_finish(FrameScanner& scanner) { scanner.finishing = true; }

ScanStep scan_next(FrameScanner& s, ScannedFrame& frame)
{
    for (;;) {
        if (s.stage == finished) {
            return ScanStep::done;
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
            search_byte(s, s.search_byte++, static_cast<std::uint32_t>(s.written % 8));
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
