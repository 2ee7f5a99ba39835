// scramble.hpp -- frame layout and payload scrambling.
//
// A frame of n bytes: bytes 0-3 preamble (0xAA), 4-7 sync word E9 CA E9 CA,
// byte 8 the length byte, then the scrambled payload, and the check sequence
// in bytes n-2 (high) and n-1 (low). The scrambled region runs from byte 8 to
// byte e, where e is n-3 for frames of 14 bytes or more and 10 otherwise:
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

namespace radioframe {

// Index of the length byte, the first byte of the scrambled region.
inline constexpr std::int32_t SCRAMBLE_OFFSET = 8;

// The smallest frame buffer the scrambling may be given.
inline constexpr std::size_t FRAME_MIN_CAPACITY = SCRAMBLE_OFFSET + 3;

// Writes the plain form of bytes 8 to e of the received frame `raw` (n bytes,
// n >= 1) into `plain`, which must already hold a full copy of `raw`.
void descramble_payload(std::span<const std::uint8_t> raw, std::span<std::uint8_t> plain,
                        std::int32_t n);

// Writes the scrambled form of bytes 8 to e of the plain frame `plain` (n
// bytes, n >= 1) into `raw`, which must already hold a full copy of `plain`.
void scramble_payload(std::span<const std::uint8_t> plain, std::span<std::uint8_t> raw,
                      std::int32_t n);

}  // namespace radioframe
