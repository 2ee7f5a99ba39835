// scramble.hpp -- frame layout and payload scrambling.
//
// The scrambled region of an n-byte frame (frame.hpp) runs from its length
// byte, byte 8, to byte e, where e is n-3 for frames of 14 bytes or more and
// 10 otherwise:
//   byte 8        copied unchanged
//   byte 9        XOR 0x76
//   bytes 10..e-1 (previous scrambled byte - 0x24) XOR byte
//   byte e        XOR the plain byte 10
// Short frames make the scrambling touch bytes 8 to 10 beyond their end, so
// every frame buffer holds at least FRAME_MIN_CAPACITY bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "radioframe/frame.hpp"

namespace radioframe {

// The first byte of the scrambled region: the length byte.
inline constexpr std::int32_t SCRAMBLE_OFFSET = LENGTH_BYTE;

// Writes the plain form of bytes 8 to e of the received frame `raw` (n bytes,
// n >= 1) into `plain`, which must already hold a full copy of `raw`.
void descramble_payload(std::span<const std::uint8_t> raw, std::span<std::uint8_t> plain,
                        std::int32_t n);

// Writes the scrambled form of bytes 8 to e of the plain frame `plain` (n
// bytes, n >= 1) into `raw`, which must already hold a full copy of `plain`.
void scramble_payload(std::span<const std::uint8_t> plain, std::span<std::uint8_t> raw,
                      std::int32_t n);

}  // namespace radioframe
