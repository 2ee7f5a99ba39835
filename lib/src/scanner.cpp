#include "radioframe/scanner.hpp"

#include <algorithm>
#include <bit>
#include <cstring>
#include <optional>

#include "plain_frame.hpp"
#include "radioframe/frame.hpp"
#include "radioframe/scramble.hpp"
#include "radioframe/whitening.hpp"
#include "scan_forms.hpp"
#include "scanner_parts.hpp"

namespace radioframe {
namespace {

using namespace scanner_parts;

// The bytes of the input converted at a time while searching.
constexpr std::uint64_t SEARCH_CHUNK_BYTES = 256;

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
        const Hits found = next_hits(s, whole, end);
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
    const Hits found = count_windows(s, t + 1);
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
    bytes_at(s, body_start(s), bytes, s.raw + LENGTH_BYTE);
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

// The frame's bytes behind the sync word, from its length byte as received.
std::int32_t total_from_length(const CompiledFormat& c, std::uint8_t received)
{
    const FrameFormat& f = c.format;
    const std::uint8_t mask = f.whitening == Whitening::none ? 0 : c.masks[f.length_at];
    return static_cast<std::int32_t>(
        format_total_from_length(f, static_cast<std::uint8_t>(received ^ mask)));
}

// `count` received bytes behind the sync word, as received, in s.raw.
void gather_wide(FrameScanner& s, std::size_t count) { bytes_at(s, body_start(s), count, s.raw); }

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
    if (total < 0 && count > f.length_at) {
        total = total_from_length(s.format->compiled, s.raw[f.length_at]);
    }
    // Cut short in front of its length byte: the bytes received, de-whitened.
    for (std::size_t j = 0; total < 0 && j < count; ++j) {
        s.plain[j] = static_cast<std::uint8_t>(
            s.raw[j] ^ (f.whitening == Whitening::none ? 0 : s.format->compiled.masks[j]));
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

// Waits for the frame's bits up to bit `needed`: reads on in the piece, asks
// for more, or reports the frame the input ended inside (`truncated`).
std::optional<ScanStep> await_frame(FrameScanner& s, ScannedFrame& frame, std::uint64_t needed,
                                    void (*truncated)(FrameScanner&, ScannedFrame&))
{
    if (units_left(s) > 0) {
        fill(s, needed - s.written);
        return std::nullopt;
    }
    if (!s.finishing) {
        return ScanStep::need_more;
    }
    if (s.written == 0) {
        // An input of no bits at all holds no frame, even behind a sync word.
        s.stage = finished;
        return std::nullopt;
    }
    truncated(s, frame);
    return ScanStep::frame;
}

// Gathering under the default format: the length byte first, then the rest
// of the frame. Nothing when the scan goes on.
std::optional<ScanStep> gather_step(FrameScanner& s, ScannedFrame& frame)
{
    std::uint64_t needed = body_start(s) + 8;
    if (s.frame_length >= 0) {
        needed += 8 * static_cast<std::uint64_t>(s.frame_length + 2);
    } else if (s.written >= needed) {
        s.frame_length = byte_at(s, body_start(s)) ^ pn9_mask(0);
        return std::nullopt;
    }
    if (s.written >= needed) {
        report_whole(s, frame);
        return ScanStep::frame;
    }
    return await_frame(s, frame, needed, report_truncated);
}

// Gathering under another format: the length byte first, where the format
// has one, then the rest.
std::optional<ScanStep> gather_step_wide(FrameScanner& s, ScannedFrame& frame)
{
    const std::uint64_t length_at = s.format->compiled.format.length_at;
    const std::uint64_t needed =
        body_start(s) +
        8 * (s.frame_total >= 0 ? static_cast<std::uint64_t>(s.frame_total) : length_at + 1);
    if (s.frame_total < 0 && s.written >= needed) {
        s.frame_total = total_from_length(s.format->compiled,
                                          static_cast<std::uint8_t>(byte_at(s, needed - 8)));
        return std::nullopt;
    }
    if (s.written >= needed) {
        report_whole_wide(s, frame);
        return ScanStep::frame;
    }
    return await_frame(s, frame, needed, report_truncated_wide);
}

// Searching, or looking on behind the first sync word found.
std::optional<ScanStep> search_step(FrameScanner& s)
{
    if (s.search_byte < s.written / 8) {
        search(s);
        return std::nullopt;
    }
    if (units_left(s) > 0) {
        fill(s, 8 * SEARCH_CHUNK_BYTES);
        return std::nullopt;
    }
    if (!s.finishing) {
        return ScanStep::need_more;
    }
    // The input is over: the windows that end in its last bits, then the
    // best sync word of a group cut short, then done.
    if (s.search_byte == s.written / 8 && s.written % 8 != 0) {
        search_tail(s);
    } else if (s.stage == grouping) {
        choose(s);
    } else {
        s.stage = finished;
    }
    return std::nullopt;
}

}  // namespace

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
        std::optional<ScanStep> step;
        if (s.stage != gathering) {
            step = search_step(s);
        } else if (s.format != nullptr) {
            step = gather_step_wide(s, frame);
        } else {
            step = gather_step(s, frame);
        }
        if (step) {
            return *step;
        }
    }
}

}  // namespace radioframe
