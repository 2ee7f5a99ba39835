// scramble.hpp -- frame layout and payload scrambling.
//
// The scrambled region of an n-byte frame (layout.hpp) runs from its length
// byte, byte 8, to byte e, where e is n-3 for frames of 14 bytes or more and
// 10 otherwise:
//   byte 8        copied unchanged
//   byte 9        XOR 0x76
//   bytes 10..e-1 (previous scrambled byte - 0x24) XOR byte
//   byte e        XOR the plain byte 10
// Short frames make the scrambling touch bytes 8 to 10 beyond their end, so
// every frame buffer holds at least FRAME_MIN_CAPACITY bytes. A buffer
// smaller than a function asks for gets false or a count of 0, and nothing
// is written into any buffer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "radioframe/layout.hpp"

namespace radioframe {

// The first byte of the scrambled region: the length byte.
inline constexpr std::int32_t SCRAMBLE_OFFSET = LENGTH_BYTE;

// Bytes that each buffer of descramble_payload and scramble_payload holds
// for an n-byte frame: the frame, and never fewer than the scrambling touches.
constexpr std::size_t scrambled_capacity(std::int32_t n)
{
    return n > static_cast<std::int32_t>(FRAME_MIN_CAPACITY) ? static_cast<std::size_t>(n)
                                                             : FRAME_MIN_CAPACITY;
}

// Writes the plain form of bytes 8 to e of the received frame `raw` (n bytes,
// n >= 1) into `plain`, which must already hold a full copy of `raw`. Both
// hold scrambled_capacity(n) bytes. Returns false, and writes nothing, when
// one holds fewer or n is less than 1.
bool descramble_payload(std::span<const std::uint8_t> raw, std::span<std::uint8_t> plain,
                        std::int32_t n);

// Writes the scrambled form of bytes 8 to e of the plain frame `plain` (n
// bytes, n >= 1) into `raw`, which must already hold a full copy of `plain`;
// the buffers and the result as for descramble_payload.
bool scramble_payload(std::span<const std::uint8_t> plain, std::span<std::uint8_t> raw,
                      std::int32_t n);

// Bytes that each buffer of convert_payload needs for a text of `text_size`
// characters: the bytes it makes (a last group of 4 to 7 characters still
// makes one), and never fewer than the scrambling touches.
constexpr std::size_t payload_capacity(std::size_t text_size)
{
    const std::size_t bytes = (text_size + 4) / 8;
    return bytes > FRAME_MIN_CAPACITY ? bytes : FRAME_MIN_CAPACITY;
}

// scramblecodec's step on a frame given as bit text from its first bit: the
// text becomes n bytes, the payload region is descrambled (`descrambling`)
// or scrambled, and the check sequence, the last two bytes (the only one of
// a one-byte frame), is set to zero. `result` receives the n bytes; `work`
// is scratch; both hold payload_capacity(text.size()) bytes. Returns n,
// which is 0 for a text of fewer than 4 characters, and 0 with nothing
// written when a buffer holds fewer bytes.
std::int32_t convert_payload(std::string_view text, bool descrambling,
                             std::span<std::uint8_t> result, std::span<std::uint8_t> work);

}  // namespace radioframe
