// layout.hpp -- the frame layout: where each part of a frame stands, and the sizes built on it.
//
// A frame of n bytes, as it stands in a byte buffer:
//   bytes 0-3      preamble, 0xAA on air (never checked)
//   bytes 4-7      sync word E9 CA E9 CA, sent as the 32-character sync pattern
//   byte  8        length byte (carried through, never consulted)
//   bytes 9..n-3   payload, scrambled on air
//   bytes n-2, n-1 check sequence, high byte first, over bytes 8 to n-3
// Everything after the sync word is whitened on air. This header is the
// bottom of the frame's modules: the scrambling, the sync search and the
// pipeline (frame.hpp) take their offsets from here, and it takes nothing
// from them.
//
// The functions here read or write only inside the span they are given: an
// n that the span does not hold gets the result documented beside each.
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

// Bytes of the plain frame that build_plain_frame makes of `body_size` bytes
// (the frame from its length byte on, without the check sequence).
constexpr std::size_t built_frame_size(std::size_t body_size)
{
    return static_cast<std::size_t>(LENGTH_BYTE) + body_size + CHECK_SEQUENCE_BYTES;
}

// Bytes that each buffer of build_frame (frame.hpp) needs for a body of
// `body_size` bytes: the frame, and never fewer than the scrambling touches.
constexpr std::size_t built_frame_capacity(std::size_t body_size)
{
    return built_frame_size(body_size) > FRAME_MIN_CAPACITY ? built_frame_size(body_size)
                                                            : FRAME_MIN_CAPACITY;
}

// The check sequence stored in bytes n-2 and n-1 of an n-byte frame; 0 when
// n is less than 2 or more than frame.size().
std::uint16_t read_check_sequence(std::span<const std::uint8_t> frame, std::int32_t n);

// Stores `value` in bytes n-2 (high) and n-1 (low) of an n-byte frame.
// Returns false, and writes nothing, when n is less than 2 or more than
// frame.size().
bool write_check_sequence(std::span<std::uint8_t> frame, std::int32_t n, std::uint16_t value);

// The bytes of an n-byte frame that its check sequence covers: n - 10 bytes
// from byte 8, or none when n is 10 or less or more than frame.size().
std::span<const std::uint8_t> checked_region(std::span<const std::uint8_t> frame, std::int32_t n);

// The payload of an n-byte frame: bytes 9 to n-3, or none when n is 11 or
// less or more than frame.size().
std::span<const std::uint8_t> payload_region(std::span<const std::uint8_t> frame, std::int32_t n);

// Writes a plain frame ready for encode_frame into `frame`: the preamble
// (AA AA AA AA), the sync word, `body` (the frame from its length byte on)
// and two placeholder bytes for the check sequence. Returns the frame's
// size, built_frame_size(body.size()); 0, with nothing written, when
// `frame` holds fewer bytes than that.
std::size_t build_plain_frame(std::span<const std::uint8_t> body, std::span<std::uint8_t> frame);

}  // namespace radioframe
