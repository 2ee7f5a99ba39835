// frame.hpp -- the frame layout and the whole frame pipeline, decode and encode.
//
// A frame of n bytes, as it stands in a byte buffer:
//   bytes 0-3      preamble, 0xAA on air (never checked)
//   bytes 4-7      sync word E9 CA E9 CA, sent as the 32-character sync pattern
//   byte  8        length byte (carried through, never consulted)
//   bytes 9..n-3   payload, scrambled on air
//   bytes n-2, n-1 check sequence, high byte first, over bytes 8 to n-3
// Everything after the sync word is whitened on air. A capture is bit text
// that holds lead-in characters, then the frame from its preamble on; the
// frame's extent is the text's, cut to whole bytes.
//
// decode_frame and encode_frame are the two directions of framecodec. They
// print nothing and allocate nothing: the caller passes two byte buffers of
// frame_capacity(capture.size()) bytes each, one for the result and one to
// work in.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace radioframe {

// Bytes and characters of the preamble.
inline constexpr std::int32_t PREAMBLE_BYTES = 4;
inline constexpr std::uint8_t PREAMBLE_BYTE = 0xAA;
inline constexpr std::int32_t PREAMBLE_LENGTH = 32;

// The sync word, and the sync pattern that it is sent as.
inline constexpr std::array<std::uint8_t, 4> SYNC_WORD = {0xE9, 0xCA, 0xE9, 0xCA};
inline constexpr std::string_view SYNC_PATTERN = "11101001110010101110100111001010";

// Index of the length byte; the payload scrambling starts there too.
inline constexpr std::int32_t LENGTH_BYTE = 8;

// The whitening starts behind the sync word.
inline constexpr std::int32_t WHITENED_FROM_BYTE = 8;

// The check sequence: the last two bytes, high byte first.
inline constexpr std::int32_t CHECK_SEQUENCE_BYTES = 2;

// Stands in the check sequence's place of a decoded frame whose check failed.
inline constexpr std::uint16_t CHECK_FAILED_MARKER = 0xD00F;

// The smallest frame buffer the pipeline may be given: the payload
// scrambling touches bytes 8 to 10 even of frames shorter than that.
inline constexpr std::size_t FRAME_MIN_CAPACITY = LENGTH_BYTE + 3;

// Bytes that each buffer of decode_frame or encode_frame needs for a capture
// of `capture_size` characters.
constexpr std::size_t frame_capacity(std::size_t capture_size)
{
    return capture_size / 8 > FRAME_MIN_CAPACITY ? capture_size / 8 : FRAME_MIN_CAPACITY;
}

// The check sequence stored in bytes n-2 and n-1 of an n-byte frame (n >= 2).
std::uint16_t read_check_sequence(std::span<const std::uint8_t> frame, std::int32_t n);

// Stores `value` in bytes n-2 (high) and n-1 (low) of an n-byte frame (n >= 2).
void write_check_sequence(std::span<std::uint8_t> frame, std::int32_t n, std::uint16_t value);

// The bytes of an n-byte frame that its check sequence covers: n - 10 bytes
// from byte 8, or none when n is 10 or less.
std::span<const std::uint8_t> checked_region(std::span<const std::uint8_t> frame, std::int32_t n);

// The payload of an n-byte frame: bytes 9 to n-3, or none when n is 11 or less.
std::span<const std::uint8_t> payload_region(std::span<const std::uint8_t> frame, std::int32_t n);

// Bytes of the plain frame that build_plain_frame makes of `body_size` bytes.
constexpr std::size_t built_frame_size(std::size_t body_size)
{
    return static_cast<std::size_t>(LENGTH_BYTE) + body_size + CHECK_SEQUENCE_BYTES;
}

// Writes a plain frame ready for encode_frame into `frame`, which holds
// built_frame_size(body.size()) bytes: the preamble (AA AA AA AA), the sync
// word, `body` (the frame from its length byte on) and two placeholder bytes
// for the check sequence. Returns the frame's size.
std::size_t build_plain_frame(std::span<const std::uint8_t> body, std::span<std::uint8_t> frame);

// What decoding a capture found. With no sync pattern accepted, preamble_at
// is -1 and the other fields are zero.
struct DecodedFrame {
    std::int32_t preamble_at = -1;     // index of the first preamble character in the capture
    std::int32_t lead_in_nibbles = 0;  // "1010" nibbles printed for the characters before it
    std::int32_t bytes = 0;            // n, the frame's size: at least 8
    std::uint16_t check_received = 0;  // bytes n-2 and n-1 as received (after de-whitening)
    std::uint16_t check_computed = 0;  // the check sequence over the received scrambled bytes
    bool valid = false;                // the two agree
};

// Finds the frame in `capture`, removes the whitening, checks the check
// sequence over the received bytes and descrambles the payload. `plain`
// receives the frame's n bytes exactly as framecodec prints them: the plain
// frame with a fresh check sequence over its plain bytes, or with D0 0F when
// the check failed. `work` is scratch space. Both hold
// frame_capacity(capture.size()) bytes.
DecodedFrame decode_frame(std::string_view capture, std::span<std::uint8_t> plain,
                          std::span<std::uint8_t> work);

// What encoding a plain frame made. With no sync pattern accepted,
// preamble_at is -1 and the other fields are zero.
struct EncodedFrame {
    std::int32_t preamble_at = -1;
    std::int32_t lead_in_nibbles = 0;
    std::int32_t bytes = 0;
};

// Finds the frame in `frame_text` (the plain frame behind its sync pattern,
// two placeholder bytes at the end), scrambles the payload, puts the check
// sequence over the scrambled bytes into the last two bytes and whitens.
// `on_air` receives the n bytes to send; `work` is scratch space. Both hold
// frame_capacity(frame_text.size()) bytes.
EncodedFrame encode_frame(std::string_view frame_text, std::span<std::uint8_t> on_air,
                          std::span<std::uint8_t> work);

// Characters framecodec prints for a decoded frame, and for an encoded one
// without its final newline (the last character is repeated); 0 when no
// sync pattern was accepted.
std::size_t decoded_text_size(const DecodedFrame& frame);
std::size_t encoded_text_size(const EncodedFrame& frame);

// Writes what framecodec prints for the frame, without the encoder's final
// newline, into `text`, which holds at least the size above plus one
// character (a NUL follows the text). Returns the size.
std::size_t write_decoded_text(const DecodedFrame& frame, std::span<const std::uint8_t> plain,
                               std::span<char> text);
std::size_t write_encoded_text(const EncodedFrame& frame, std::span<const std::uint8_t> on_air,
                               std::span<char> text);

}  // namespace radioframe
