// guess.hpp -- the format search: a device's frame format from its captures alone.
//
// Given captures of one device as bit text ('1' a one bit, anything else a
// zero), with junk in front, bits behind and frames of several lengths,
// `guess_format` finds:
//   - the sync word, 8 to 64 bits: the longest pattern that the captures
//     share behind their alternating preamble (none with `after_sync`, where
//     each capture starts at the first bit behind it);
//   - the whitening of everything behind it: none, PN9 (x^9 + x^5 + 1, seed
//     0x1FF, masks FF E1 1D 9A ...) or PN9 with each mask byte bit-reversed
//     (FF 87 B8 59 ...);
//   - the length rule: a byte behind the sync word (the first, or one of
//     the next few) counting the payload behind it, or the payload and the
//     check sequence, or a fixed length;
//   - the check sequence: a CRC of width 8, 16, 24 or 32, any polynomial
//     (with an x^0 term), init and final XOR, reflected or not, stored high
//     or low byte first, covering the bytes from the first behind the sync
//     word (or a later one) through the payload, before whitening or after
//     it (then sent as computed, not whitened).
// The polynomial comes from frames of one length: the XOR of two such
// frames, check sequences included, is a multiple of it whatever the init,
// the final XOR and the whitening, so the GCD of those XORs holds it. Frames
// of different lengths then separate init from final XOR, by solving the
// linear equations each frame gives. Every answer is held against every
// capture with the plain CRC register (crc_model_compute) before it counts.
//
// Nothing is allocated: the caller provides a GuessWorkspace (a few hundred
// KiB; keep it off a small stack) that the search uses for its frames.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "radioframe/crcmodel.hpp"
#include "radioframe/format.hpp"

namespace radioframe {

// The sync word's size, in bits.
inline constexpr std::int32_t GUESS_MIN_SYNC_BITS = 8;
inline constexpr std::int32_t GUESS_MAX_SYNC_BITS = 64;
// Alternating bits that make a preamble.
inline constexpr std::int32_t GUESS_MIN_PREAMBLE_BITS = 8;
// Captures that the search uses; any further ones are only held to its answer.
inline constexpr std::size_t GUESS_MAX_CAPTURES = 64;
// Bytes behind the sync word that the search reads of each capture: a length
// byte of 255, its payload and a 32-bit check sequence, with room to spare.
inline constexpr std::size_t GUESS_MAX_BODY_BYTES = 272;
// The coverage may start up to this many bytes behind the sync word.
inline constexpr std::int32_t GUESS_MAX_CHECK_FROM = 8;
// The length byte may stand up to this many bytes behind the first.
inline constexpr std::int32_t GUESS_MAX_LENGTH_AT = 3;
// Formats that explain the captures equally well, kept for the report.
inline constexpr std::size_t GUESS_MAX_FORMATS = 8;

enum class GuessWhitening : std::uint8_t { none, pn9, pn9_ccitt };

enum class GuessLength : std::uint8_t {
    byte,        // the first byte behind the sync word counts the payload bytes behind it
    byte_check,  // the same byte counts the payload and the check sequence
    fixed,       // no length byte: `fixed_bytes` payload bytes
};

// The default format's payload chain, or none. The check covers the bytes as
// sent either way, so the captures cannot show it.
enum class GuessScrambler : std::uint8_t { none, chain };

struct GuessedFormat {
    std::uint64_t sync = 0;          // the sync word in its low `sync_bits` bits, first bit highest
    std::int32_t sync_bits = 0;      // 0 with after_sync
    std::int32_t preamble_bits = 0;  // the fewest alternating bits seen in front of it
    GuessWhitening whitening = GuessWhitening::none;
    GuessLength length = GuessLength::byte;
    std::int32_t fixed_bytes = 0;  // payload bytes of a fixed length
    std::int32_t length_at = 0;    // bytes in front of the length byte behind the sync word
    CrcModel check;
    bool check_low_first = false;  // stored low byte first
    // The first byte covered, counted from the one behind the sync word.
    std::int32_t check_from = 0;
    bool check_over_air = false;  // computed over the whitened bytes, sent as computed
    // The captures fix init and the final XOR apart; when not, `check` holds
    // one pair of the many that explain them equally (the catalogue's, or
    // the simplest), and any init explains them with its own final XOR.
    bool init_settled = true;
    const char* check_name = nullptr;  // the catalogue's name of `check`, or null
    GuessScrambler scrambler = GuessScrambler::none;
    std::uint32_t explained = 0;  // captures whose frame this format finds valid
};

enum class GuessStatus : std::uint8_t {
    found,         // a format explains some captures (perhaps not all; see `explained`)
    no_captures,   // no capture was given
    single_frame,  // one capture: a check sequence needs at least two
    no_sync,       // the captures share no sync word behind a preamble
    no_pair,       // no two frames have one length, so the polynomial is out of reach
    no_check,      // no CRC of the widths searched explains two frames
};

// Parts of the format that the captures leave open (bits of GuessResult::open).
enum GuessOpen : std::uint32_t {
    GUESS_OPEN_INIT = 1U << 0,        // init and final XOR not apart
    GUESS_OPEN_POLY = 1U << 1,        // several polynomials
    GUESS_OPEN_WHITENING = 1U << 2,   // several whitenings
    GUESS_OPEN_LENGTH = 1U << 3,      // several length rules
    GUESS_OPEN_CHECK_FORM = 1U << 4,  // width, bit or byte order
    GUESS_OPEN_SYNC = 1U << 5,        // several sync words
    // The check holds on fewer than 16 bits beyond those that its
    // polynomial, init and final XOR take up: chance could make it hold.
    GUESS_OPEN_EVIDENCE = 1U << 6,
};

// Each part the captures may leave open: its bit, its name in a report, and
// what more captures would settle it.
struct GuessOpenPart {
    std::uint32_t bit;
    std::string_view part;
    std::string_view settle;
};

inline constexpr std::array<GuessOpenPart, 7> GUESS_OPEN_PARTS{{
    {GUESS_OPEN_INIT, "init", "two frames of different lengths separate init from xorout"},
    {GUESS_OPEN_POLY, "poly", "more frames of one length settle the polynomial"},
    {GUESS_OPEN_WHITENING, "whitening",
     "frames with a length byte, or of a known payload, settle the whitening"},
    {GUESS_OPEN_LENGTH, "length", "frames of different lengths settle the length rule"},
    {GUESS_OPEN_CHECK_FORM, "check",
     "more frames, of more lengths, settle the check's width and byte order"},
    {GUESS_OPEN_SYNC, "sync",
     "captures whose first bytes behind the sync word differ settle where it ends"},
    {GUESS_OPEN_EVIDENCE, "evidence",
     "the check holds on too few bits to rule out chance: more frames settle it"},
}};

struct GuessResult {
    GuessStatus status = GuessStatus::no_captures;
    std::uint32_t captures = 0;   // captures given
    std::uint32_t with_sync = 0;  // those that hold the sync word behind a preamble
    std::uint32_t fitting = 0;    // those whose frame, by the length rule, fits in the capture
    // formats[0] is the answer; formats[1..count) explain as many captures,
    // each in a way the first does not (`more` when there were more still).
    std::array<GuessedFormat, GUESS_MAX_FORMATS> formats{};
    std::uint32_t count = 0;
    bool more = false;
    std::uint32_t open = 0;  // GuessOpen bits
};

// Where guess_format works. Its contents are the search's own.
struct GuessWorkspace {
    std::uint32_t body_start[GUESS_MAX_CAPTURES] = {};
    std::uint32_t preamble[GUESS_MAX_CAPTURES] = {};
    bool has_sync[GUESS_MAX_CAPTURES] = {};
    std::uint32_t available[GUESS_MAX_CAPTURES] = {};  // whole bytes behind the sync word
    std::uint8_t body[GUESS_MAX_CAPTURES][GUESS_MAX_BODY_BYTES] = {};
    std::uint8_t reversed[GUESS_MAX_CAPTURES][GUESS_MAX_BODY_BYTES] = {};
    // The same bytes as received, still whitened.
    std::uint8_t raw[GUESS_MAX_CAPTURES][GUESS_MAX_BODY_BYTES] = {};
    std::uint8_t raw_reversed[GUESS_MAX_CAPTURES][GUESS_MAX_BODY_BYTES] = {};
};

struct GuessSettings {
    bool after_sync = false;  // each capture starts at the first bit behind the sync word
};

// Searches the formats that explain `captures` (bit text each); see above.
GuessResult guess_format(std::span<const std::string_view> captures, const GuessSettings& settings,
                         GuessWorkspace& workspace);

// How far `format` explains `capture`: its sync word behind a preamble of
// alternating bits ending in 0 (or, with after_sync, the capture's start),
// then its length rule fitting inside the capture, then its check sequence
// matching. The reference the search is held to.
enum class GuessFit : std::uint8_t { no_sync, no_frame, bad_check, valid };
GuessFit guess_fit(const GuessedFormat& format, std::string_view capture, bool after_sync);

// Whether guess_fit gives valid.
bool guess_explains(const GuessedFormat& format, std::string_view capture, bool after_sync);

// The catalogue's name of `model` (crccatalogue.hpp), or null.
const char* guess_check_name(const CrcModel& model);

// `format` as a frame format (format.hpp), for write_format_text: the
// preamble that build would send, the fewest alternating bits seen in whole
// bytes of AA (one to eight).
FrameFormat guess_frame_format(const GuessedFormat& format);

}  // namespace radioframe
