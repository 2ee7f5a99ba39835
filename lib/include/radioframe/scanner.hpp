// scanner.hpp -- the frame scanner: every frame in a bit stream, found by its length byte.
//
// A receiver's bits hold frames anywhere: behind junk, behind a short
// preamble, repeated, followed by stray bits. The scanner takes those bits in
// pieces of any size, as bit text ('0'/'1'), unpacked bytes (one byte per
// bit, 0 or 1) or packed bytes (most significant bit first), and finds every
// frame across every piece boundary:
//   - the sync word E9 CA E9 CA, with at most `sync_errors` bits differing,
//     behind at least `preamble_bits` alternating bits, ending in either bit
//     (a preamble that slipped by a bit is still one). By default none are
//     wanted: a receiver's clock recovery often eats the preamble, and a
//     sync word that arrived exactly is taken whatever is left of it. The
//     minimum is for differing bits allowed, where it keeps random bits from
//     matching; the sync words it turns away are counted
//     (scan_turned_away);
//   - its extent from the de-whitened length byte L: L + 11 bytes, counted
//     as if the 4 preamble bytes stood in front;
//   - the plain frame as framecodec decodes "10" x 16, the sync pattern and
//     the frame's received bits from its length byte on: whitening removed,
//     check sequence checked over the received bytes, payload descrambled,
//     the last two bytes the fresh check sequence or D0 0F.
// After a valid frame the search goes on behind its last bit; after a BAD or
// truncated one, right behind its sync word, so that a corrupt length byte
// hides no frame behind it. Frames come out in the order of their offsets.
//
// With differing bits allowed, the 32 bits at another alignment can qualify
// too: a flipped preamble bit leaves those 16 bits before the sync word only
// 4 bits from it. So a sync word found is compared with every one that
// starts within its 32 bits after it, and the one with the fewest differing
// bits is taken, the first of equal ones. The preamble counts back from the
// one taken, over the real bits before it (those of a frame in front too).
//
// With `after_sync` the input starts at a frame's length byte, its sync word
// matched before it (as a receiver that strips the preamble and the sync
// word prints its rows). That first frame is reported with offset 0 (where
// its length byte starts), preamble_bits 0 and sync_errors 0; behind it the
// search goes on as above, `preamble_bits` and `sync_errors` applying to the
// frames it finds. An input of no bits at all reports nothing.
//
// A frame that the input ends inside is reported at scan_finish as
// truncated: `bytes` counts the whole bytes received from the preamble's
// place on (at least 8), `frame` holds them de-whitened and descrambled as
// the whole frame would be, the check sequence's bytes as received; there
// is no check, and `length_byte` is -1 when not even it was received.
//
// Under a frame format other than the default (format.hpp) the same search
// looks for that format's sync word (8 to 64 bits; a sync word found is
// compared with those that start within its own length after it), and the
// frame's extent comes from the format's length rule. What is reported then
// starts behind the sync word: `bytes` counts the frame's bytes from there,
// check sequence included; `frame` holds them plain (whitening removed,
// payload descrambled where the format scrambles it, the check sequence as
// received); `length_byte` is -1 under a fixed length; `has_check` is false
// for a format without a check sequence, whose every whole frame is valid.
// A truncated frame holds the whole bytes received behind the sync word,
// made plain as the whole frame would be.
//
// The scanner is the library's one object with state. It allocates nothing;
// its memory is bounded by the largest frame any format allows.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "radioframe/format.hpp"

namespace radioframe {

// How the bits of a piece are written.
enum class BitForm : std::uint8_t {
    text,      // one character per bit: '1' is a one, '0' a zero
    unpacked,  // one byte per bit: 1 is a one, 0 a zero
    packed,    // eight bits per byte, most significant first
};

// The settings a scan may be given, and their defaults.
inline constexpr std::int32_t SCAN_MAX_PREAMBLE_BITS = 32;
inline constexpr std::int32_t SCAN_MAX_SYNC_ERRORS = 4;
inline constexpr std::int32_t SCAN_DEFAULT_PREAMBLE_BITS = 0;
inline constexpr std::int32_t SCAN_DEFAULT_SYNC_ERRORS = 0;

// The largest frame the scanner reports: a length byte of 255 and 11 bytes.
inline constexpr std::size_t SCAN_MAX_FRAME_BYTES = 255 + 11;

// The most bytes behind the sync word of a frame under any format: the
// bytes in front of the length byte, a length byte of 255 counting the
// payload, and a check sequence of 4 bytes.
inline constexpr std::size_t SCAN_MAX_BODY_BYTES = FORMAT_MAX_LENGTH_AT + 1 + 255 + 4;
static_assert(SCAN_MAX_BODY_BYTES <= SCAN_MAX_FRAME_BYTES);
static_assert(FORMAT_MAX_FIXED_BYTES + 4 <= SCAN_MAX_BODY_BYTES);

// The bytes of input that a window of the longest sync word's bits touches.
inline constexpr std::size_t SCAN_MAX_WINDOW_BYTES = 9;

// A frame format made ready for the scanner, once per format: the format
// compiled, and what the search needs to find its sync word. For a window
// of the sync word's bits ending in bit e of byte t, counts[b][j] holds in
// its byte e how many bits of the byte value b, standing as byte t-j,
// differ from the sync word's; exact[b] says where b stands exactly for
// the sync word's bits as one of the bytes whole in every window.
struct ScanFormat {
    CompiledFormat compiled = DEFAULT_COMPILED;
    std::uint32_t window_bytes = 5;  // the bytes a window touches
    std::uint32_t whole_bytes = 3;   // of them, those whole in every window
    std::array<std::array<std::uint64_t, SCAN_MAX_WINDOW_BYTES>, 256> counts{};
    std::array<std::uint64_t, 256> exact{};
};

// Makes `scan` ready for `format`, which parse_format made or format_valid
// accepts.
void scan_format_make(ScanFormat& scan, const FrameFormat& format);

struct ScanSettings {
    std::int32_t preamble_bits = SCAN_DEFAULT_PREAMBLE_BITS;  // 0 to 32
    std::int32_t sync_errors = SCAN_DEFAULT_SYNC_ERRORS;      // 0 to 4
    // The input starts at the length byte, its sync word already matched (as
    // rtl_433's flex decoder prints rows once told the sync word).
    bool after_sync = false;
    // The frames' format, or nullptr for the default format. The value must
    // outlive the scan.
    const ScanFormat* format = nullptr;
};

// One frame found. The spans point into the scanner and stay valid until
// the scanner is called again.
struct ScannedFrame {
    std::uint64_t offset = 0;          // bit position of the sync word's first bit (see after_sync)
    std::int32_t preamble_bits = 0;    // alternating bits right before the sync word, at most 32
    std::int32_t sync_errors = 0;      // bits of the sync word that differ from it
    std::int32_t bytes = 0;            // L + 11; for a truncated frame the whole bytes received
    std::int32_t length_byte = -1;     // L, or -1 when the input ended before it
    bool has_check = false;            // whether the check sequence was received
    std::uint32_t check_received = 0;  // bytes n-2 and n-1 as received, de-whitened
    std::uint32_t check_computed = 0;  // the check sequence over the received bytes 8 to n-3
    bool valid = false;                // received and computed agree (never for a truncated frame)
    bool truncated = false;            // the input ended inside the frame
    std::span<const std::uint8_t> frame;    // the plain frame, `bytes` bytes
    std::span<const std::uint8_t> payload;  // bytes 9 to n-3 of it (what was received of them)
};

// What scan_next found.
enum class ScanStep : std::uint8_t {
    frame,      // a frame was found and stored in the ScannedFrame
    need_more,  // every bit given so far is used: give the next piece, or finish
    done,       // finished, and every frame was reported
};

// How many bits of the input the scanner keeps: a frame with its preamble
// and the bits searched again behind its sync word fit in it twice over.
inline constexpr std::size_t SCAN_RING_BYTES = 512;

// The scanner's state. Its fields are the scanner's own; callers use the
// functions below.
struct FrameScanner {
    ScanSettings settings;
    BitForm form = BitForm::text;
    bool usable = false;
    // The piece being read, and how far.
    const std::uint8_t* piece = nullptr;
    std::size_t piece_size = 0;
    std::size_t piece_at = 0;
    bool finishing = false;
    // The last bits of the input: bit q (from the first bit given) is bit
    // 7 - q % 8 of ring[q / 8 % SCAN_RING_BYTES]; `written` bits so far.
    std::uint64_t written = 0;
    std::uint8_t ring[SCAN_RING_BYTES] = {};
    // The search: the next byte of the ring whose windows (the 32 bits
    // ending in one of its bits) are compared with the sync word, the first
    // bit a sync word may start at, and the differing bits counted so far of
    // the windows that end in the next four bytes.
    std::uint8_t stage = 0;
    std::uint64_t search_byte = 0;
    std::uint64_t search_from = 0;
    std::uint64_t counts[4] = {};
    // Whether the plain forms are used: every window counted, and text and
    // unpacked bytes converted a word at a time.
    bool plain_forms = false;
    // The sync words that overlap the first one found, and the best of them.
    std::uint64_t group_first = 0;
    std::uint64_t group_last_byte = 0;
    // The frame chosen, and what its length byte says.
    std::uint64_t frame_offset = 0;
    std::uint64_t frame_body = 0;  // the bit its length byte starts at
    std::int32_t frame_preamble_bits = 0;
    std::int32_t frame_sync_errors = 0;
    std::int32_t frame_length = -1;
    // The sync words turned away for a short preamble, and where the last started.
    std::uint64_t turned_away = 0;
    std::uint64_t last_turned_away = 0;
    // The received frame and the plain frame reported.
    std::uint8_t raw[SCAN_MAX_FRAME_BYTES] = {};
    std::uint8_t plain[SCAN_MAX_FRAME_BYTES] = {};
    // Under a format other than the default: the format (nullptr for the
    // default), the sync word's bits, the counts of the windows ending in
    // the next bytes, the frame's bytes behind its sync word (-1 until its
    // length byte arrives), and the scratch its check needs. The counts and
    // the scratch are written before they are read: left uninitialised, they
    // cost a scanner made for each record nothing.
    const ScanFormat* format = nullptr;
    std::uint64_t sync_bits = 32;
    std::uint64_t wide_counts[SCAN_MAX_WINDOW_BYTES - 1];
    std::int32_t frame_total = -1;
    std::uint8_t work[format_work_capacity(SCAN_MAX_BODY_BYTES)];
};

// Whether `settings` lies in the ranges above.
bool scan_settings_valid(const ScanSettings& settings);

// Starts (or starts again) a scan of bits written as `form`; offsets count
// from the next bit given. Returns false, and leaves the scanner unusable,
// when the settings are out of range.
bool scan_start(FrameScanner& scanner, const ScanSettings& settings, BitForm form);

// Gives the scanner the next piece of the input. `piece` must stay valid
// until scan_next returns need_more or done; call scan_next until then.
// For text, any character other than '1' is a zero bit; for unpacked bytes,
// any byte other than 0 is a one bit.
void scan_feed(FrameScanner& scanner, std::span<const std::uint8_t> piece);

// Says that no more bits follow: scan_next then reports the frame the input
// ended inside, as truncated, and whatever the search behind its sync word
// still finds, and then done.
void scan_finish(FrameScanner& scanner);

// The sync words turned away so far for fewer than `preamble_bits`
// alternating bits in front; sync words that start within the 32 bits of one
// counted count with it.
std::uint64_t scan_turned_away(const FrameScanner& scanner);

// Reads on in the piece given, and reports the next frame whose last bit has
// arrived. Allocates nothing.
ScanStep scan_next(FrameScanner& scanner, ScannedFrame& frame);

}  // namespace radioframe
