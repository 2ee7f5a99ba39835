// format.hpp -- the frame format: one value that says how a frame is built and read.
//
// A frame under a format, as it goes on air:
//   preamble     0 to 64 bits, sent in front (never checked)
//   sync word    8 to 64 bits
//   body         the bytes behind the sync word: under a length rule of
//                `byte` or `byte+check` a length byte (the first, or the one
//                `length_at` bytes behind the sync word), then the payload
//   check        the check sequence: 0 to 4 bytes behind the body, high byte
//                first (or low byte first), over the body from its byte
//                `check_from` on, as sent before whitening (so over the
//                scrambled payload where the format scrambles it), or, with
//                CheckOver::air, as sent after whitening
// The whitening covers every byte behind the sync word, the check sequence
// included, but for a check computed over the whitened bytes: that one is
// sent as computed. The default format is today's frame: preamble AA AA AA AA, sync
// word E9 CA E9 CA, a length byte counting the payload, PN9 whitening,
// CRC-16/CMS high byte first and the payload chain (scramble.hpp).
//
// A format is written as text: a name (`cc1101`), or key=value pairs apart
// by commas, or a name followed by pairs that change it
// (`cc1101,sync={16}d391`). parse_format checks every key once and says
// what is wrong by the key's name; compile_format turns a valid format into
// what the steps need (the CRC table, the whitening masks, the sync word's
// bits). The default format compiles at compile time (DEFAULT_COMPILED).
//
// Nothing here allocates; every text and byte buffer is the caller's, sized
// by the constants and capacity functions beside each function.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "radioframe/crcmodel.hpp"
#include "radioframe/layout.hpp"
#include "radioframe/whitening.hpp"

namespace radioframe {

// A field of 0 to 64 bits, as {N}HEX writes it: `value` holds them in its
// low `bits` bits, the first bit sent the most significant.
struct FormatBits {
    std::uint8_t bits = 0;
    std::uint64_t value = 0;

    friend constexpr bool operator==(const FormatBits&, const FormatBits&) = default;
};

inline constexpr std::uint8_t FORMAT_MIN_SYNC_BITS = 8;
inline constexpr std::uint8_t FORMAT_MAX_SYNC_BITS = 64;
inline constexpr std::uint8_t FORMAT_MAX_PREAMBLE_BITS = 64;
inline constexpr std::uint16_t FORMAT_MAX_FIXED_BYTES = 255;

// Where the frame's extent comes from.
enum class LengthRule : std::uint8_t {
    byte,            // a length byte counting the payload bytes behind it
    byte_and_check,  // a length byte counting the payload and the check sequence
    fixed,           // no length byte: `fixed_bytes` payload bytes
};

enum class Whitening : std::uint8_t {
    pn9,        // mask bytes FF E1 1D 9A ...
    pn9_ccitt,  // each mask byte bit-reversed: FF 87 B8 59 ...
    none,
};

enum class CheckOrder : std::uint8_t { high_first, low_first };

// The bytes the check sequence is computed over: as they are before
// whitening (and the check whitened with them), or as sent, after it (and
// the check sent as computed).
enum class CheckOver : std::uint8_t { plain, air };

// The most bytes in front of the length byte, and in front of the coverage.
inline constexpr std::uint8_t FORMAT_MAX_LENGTH_AT = 6;
inline constexpr std::uint8_t FORMAT_MAX_CHECK_FROM = 254;

enum class Scrambler : std::uint8_t { chain, none };

struct FrameFormat {
    FormatBits preamble{32, 0xAAAAAAAAU};
    FormatBits sync{32, 0xE9CAE9CAU};
    LengthRule length = LengthRule::byte;
    std::uint16_t fixed_bytes = 0;  // the payload's bytes under LengthRule::fixed, else 0
    std::uint8_t length_at = 0;     // bytes behind the sync word in front of the length byte
    Whitening whitening = Whitening::pn9;
    bool has_check = true;
    CrcModel check{16, 0x8005, 0xFFFF, 0x0000, false};  // CRC-16/CMS; all zero without a check
    CheckOrder check_order = CheckOrder::high_first;
    std::uint8_t check_from = 0;  // bytes behind the sync word in front of the coverage
    CheckOver check_over = CheckOver::plain;
    Scrambler scrambler = Scrambler::chain;

    friend constexpr bool operator==(const FrameFormat&, const FrameFormat&) = default;
};

inline constexpr FrameFormat DEFAULT_FORMAT{};

// The bytes of the format's check sequence: 0 to 4.
constexpr std::size_t check_bytes(const FrameFormat& format)
{
    return format.has_check ? format.check.width / 8U : 0U;
}

// A valid format, compiled for the steps.
struct CompiledFormat {
    FrameFormat format;
    CrcTable check;                                // unused without a check
    std::array<std::uint8_t, PN9_PERIOD> masks{};  // all zero without whitening
    std::uint64_t sync_mask = 0;                   // the low sync.bits bits set
};

// Compiles `format`, which parse_format made or format_valid accepts.
constexpr CompiledFormat compile_format(const FrameFormat& format)
{
    CompiledFormat compiled{
        format, crc_table_make(format.has_check ? format.check : CrcModel{}), {}, 0};
    if (format.whitening != Whitening::none) {
        compiled.masks = pn9_masks(format.whitening == Whitening::pn9_ccitt);
    }
    compiled.sync_mask =
        format.sync.bits >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << format.sync.bits) - 1U;
    return compiled;
}

inline constexpr CompiledFormat DEFAULT_COMPILED = compile_format(DEFAULT_FORMAT);

// Whether every field of `format` is in range, as parse_format checks them.
bool format_valid(const FrameFormat& format);

// --- the format as text ---------------------------------------------------

// Characters of the longest message parse_format writes.
inline constexpr std::size_t FORMAT_MESSAGE_CAPACITY = 320;

// What parsing a format's text made: the format, or a message that names
// the key at fault and what it takes, e.g. "sync: 8 to 64 bits".
struct ParsedFormat {
    FrameFormat format;
    bool ok = false;
    std::array<char, FORMAT_MESSAGE_CAPACITY> message{};
    std::size_t message_size = 0;

    std::string_view error() const { return {message.data(), message_size}; }
};

// Reads a format's text. Keys that the text does not give keep the values
// of the name it starts with, or of the default format.
ParsedFormat parse_format(std::string_view text);

// Characters of the longest text write_format_text writes.
inline constexpr std::size_t FORMAT_TEXT_CAPACITY = 256;

// Writes every key of the valid `format` into `text`, which holds
// FORMAT_TEXT_CAPACITY characters (check-order only when low-first,
// length-at, check-from and check-over only when not 0, 0 and plain, the
// check by its catalogue name where it has one): a text that parse_format
// reads back as the same format. Returns its size, no terminator; 0 when
// `text` is smaller.
std::size_t write_format_text(const FrameFormat& format, std::span<char> text);

// A named format of a real transceiver, and the text it stands for.
struct NamedFormat {
    std::string_view name;
    std::string_view text;
    std::string_view summary;  // who sends it, in a few words
};

inline constexpr std::size_t NAMED_FORMAT_COUNT = 6;
extern const std::array<NamedFormat, NAMED_FORMAT_COUNT> NAMED_FORMATS;

// --- frames under a format ------------------------------------------------

// Bytes behind the sync word of a frame whose body (the length byte where
// the format has one, then the payload) holds `body_size` bytes.
constexpr std::size_t format_frame_bytes(const FrameFormat& format, std::size_t body_size)
{
    return body_size + check_bytes(format);
}

// Under a length rule of `byte` or `byte+check`: the frame's bytes behind
// the sync word, check sequence included, whose length byte (de-whitened)
// is `length`. A count short of the check sequence still holds it.
constexpr std::size_t format_total_from_length(const FrameFormat& format, std::uint8_t length)
{
    const std::size_t check = check_bytes(format);
    const std::size_t front = std::size_t{format.length_at} + 1;
    if (format.length == LengthRule::byte) {
        return front + std::size_t{length} + check;
    }
    return front + (length > check ? std::size_t{length} : check);
}

// Bytes that the `work` buffer of encode_format_body and check_format_body
// holds for a frame of `body_size` bytes: room for the payload chain, which
// works from one buffer into another on the default frame's layout.
constexpr std::size_t format_work_capacity(std::size_t body_size)
{
    const std::size_t frame =
        static_cast<std::size_t>(LENGTH_BYTE) + body_size + CHECK_SEQUENCE_BYTES;
    return 2 * (frame > FRAME_MIN_CAPACITY ? frame : FRAME_MIN_CAPACITY);
}

// Makes the bytes sent behind the sync word of the frame whose body is
// `body`: the body scrambled (where the format scrambles), the check
// sequence behind it, all of it whitened (the check computed over the
// whitened body and sent as computed, with CheckOver::air). A body that
// ends before the coverage starts gets the check of no bytes. `on_air` holds
// format_frame_bytes(format, body.size()) bytes, `work`
// format_work_capacity(body.size()). Returns the bytes written; 0, with
// nothing written, when a buffer is smaller.
std::size_t encode_format_body(const CompiledFormat& format, std::span<const std::uint8_t> body,
                               std::span<std::uint8_t> on_air, std::span<std::uint8_t> work);

// Characters of bit text of a whole frame of `body_size` bytes.
constexpr std::size_t format_frame_bits(const FrameFormat& format, std::size_t body_size)
{
    return format.preamble.bits + format.sync.bits + 8 * format_frame_bytes(format, body_size);
}

// Writes the bits of the whole frame, '0' and '1': the preamble, the sync
// word and `on_air` (what encode_format_body made) into `text`, which holds
// format.preamble.bits + format.sync.bits + 8 * on_air.size() characters.
// Returns the count; 0, with nothing written, when `text` is smaller.
std::size_t write_format_frame_bits(const FrameFormat& format, std::span<const std::uint8_t> on_air,
                                    std::span<char> text);

// What reading a frame's bytes behind its sync word found.
struct CheckedBody {
    std::size_t bytes = 0;          // the frame's bytes behind the sync word, check included
    std::size_t payload_bytes = 0;  // of them, the payload's
    std::int32_t length_byte = -1;  // the length byte, de-whitened; -1 without one
    std::uint32_t check_received = 0;
    std::uint32_t check_computed = 0;
    bool valid = false;      // a check sequence that agrees, or a format without one
    bool truncated = false;  // `received` ends inside the frame: nothing else is set
    bool too_small = false;  // a buffer was too small: nothing was written
};

// Reads the frame whose bytes behind the sync word begin `received` (still
// whitened; more may follow the frame): de-whitens them, takes the extent
// from the length rule, checks the check sequence and descrambles the
// payload. A frame whose body ends before the coverage starts, or where it
// starts, is not valid. `plain` receives the frame's plain body (length
// byte and payload), `work` is scratch; `plain` holds received.size() bytes and
// `work` format_work_capacity(received.size()).
CheckedBody check_format_body(const CompiledFormat& format, std::span<const std::uint8_t> received,
                              std::span<std::uint8_t> plain, std::span<std::uint8_t> work);

}  // namespace radioframe
