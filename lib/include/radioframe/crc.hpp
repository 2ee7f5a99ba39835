// crc.hpp -- the frame check sequence, CRC-16/CMS.
//
// Width 16, polynomial 0x8005, initial value 0xFFFF, no reflection, no final
// XOR; "123456789" gives 0xAEE7. The register is shifted sixteen bits at a
// time by the polynomial's own algebra, without a table; the result is that
// of the bit-by-bit register, most significant bit of each byte first. Where
// it stands in a frame is the frame layout's business (layout.hpp).
#pragma once

#include <cstdint>
#include <span>

namespace radioframe {

// The check value of `data`; 0xFFFF for no bytes.
std::uint16_t crc(std::span<const std::uint8_t> data);

}  // namespace radioframe
