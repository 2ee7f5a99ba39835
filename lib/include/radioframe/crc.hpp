// crc.hpp -- the frame check sequence, CRC-16/CMS.
//
// Width 16, polynomial 0x8005, initial value 0xFFFF, no reflection, no final
// XOR; "123456789" gives 0xAEE7. Computed bit by bit, most significant bit
// of each byte first, without a table. In a frame of n bytes it covers bytes
// 8 to n-3 and is stored in bytes n-2 (high) and n-1 (low).
#pragma once

#include <cstdint>
#include <span>

namespace radioframe {

// The check value of `data`; 0xFFFF for no bytes.
std::uint16_t crc(std::span<const std::uint8_t> data);

// The bytes of an n-byte frame that its check sequence covers: n - 10 bytes
// from byte 8, or none when n is 10 or less.
std::span<const std::uint8_t> checked_region(std::span<const std::uint8_t> frame, std::int32_t n);

}  // namespace radioframe
