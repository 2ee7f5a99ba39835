// swar.hpp -- eight characters of bit text at a time, inside one 64-bit word.
//
// Private to the library. A word holds 8 consecutive characters, character i
// in bits 8i to 8i+7 on every machine: load8 forms the word from the bytes
// arithmetically (compilers turn that into one load, with a byte swap where
// the machine's order is the other), so no code depends on the byte order.
// Every operation here works on each byte on its own (no carry crosses a
// byte), except gather_bits.
#pragma once

#include <cstdint>

namespace radioframe::swar {

inline constexpr std::uint64_t EACH_BYTE = 0x0101010101010101ULL;

inline std::uint64_t load8(const char* chars)
{
    const auto byte = [chars](int i) {
        return std::uint64_t{static_cast<unsigned char>(chars[i])} << (8 * i);
    };
    return byte(0) | byte(1) | byte(2) | byte(3) | byte(4) | byte(5) | byte(6) | byte(7);
}

// 0x01 in every byte that holds the character '1', 0x00 in every other byte.
constexpr std::uint64_t ones_of(std::uint64_t word)
{
    const std::uint64_t diff = word ^ (EACH_BYTE * '1');  // zero exactly where '1'
    const std::uint64_t low7 = EACH_BYTE * 0x7F;
    const std::uint64_t nonzero = ((diff & low7) + low7) | diff;  // top bit set where diff != 0
    return (~nonzero >> 7) & EACH_BYTE;
}

// Packs a word of 0x00/0x01 bytes into a byte: character 0 becomes bit 7.
constexpr std::uint8_t gather_bits(std::uint64_t ones)
{
    // Byte i times 2^(9k) lands on bit 56 + 7 - i for i + k = 7; no other
    // product reaches bits 56 to 63 and no two products share a bit.
    return static_cast<std::uint8_t>((ones * 0x8040201008040201ULL) >> 56);
}

}  // namespace radioframe::swar
