// whitening.hpp -- PN9 data whitening of bit text.
//
// Everything after the sync word is XORed on air with the PN9 sequence
// (x^9 + x^5 + 1, seed 0x1FF: a 9-stage register, all ones at the start,
// feedback stage 3 XOR stage 8). Its mask bytes begin FF E1 1D 9A ED 85 33
// 24 EA 7A D2 39 70 97 57 0A. The operation works on the characters of bit
// text, whole groups of 8 only, and is its own inverse on '0'/'1' text.
// The same sequence with each mask byte bit-reversed (FF 87 B8 59 B7 A1 CC
// 24 57 5E 4B 9C 0E E9 EA 50) is the other transceivers' order of it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace radioframe {

// A maximal 9-stage register repeats after 2^9 - 1 clocks.
inline constexpr std::size_t PN9_PERIOD = 511;

// The mask bytes of one period. After 8 clocks per earlier group, stage 1
// masks the group's first character (its most significant bit) and stage 8
// its last; with `reversed`, each byte in the other bit order.
constexpr std::array<std::uint8_t, PN9_PERIOD> pn9_masks(bool reversed)
{
    std::array<std::uint8_t, PN9_PERIOD> masks{};
    std::uint32_t stages = 0x1FF;  // bit i holds stage i
    for (std::uint8_t& mask : masks) {
        std::uint32_t value = 0;
        for (std::uint32_t j = 0; j < 8; ++j) {
            const std::uint32_t at = reversed ? j : 7 - j;
            value |= ((stages >> (j + 1)) & 1U) << at;
        }
        mask = static_cast<std::uint8_t>(value);
        for (int clock = 0; clock < 8; ++clock) {
            const std::uint32_t feedback = ((stages >> 3) ^ (stages >> 8)) & 1U;
            stages = ((stages << 1) | feedback) & 0x1FFU;
        }
    }
    return masks;
}

// Mask byte number `group` (0, 1, 2, ...) of the sequence; it repeats every
// 511 bytes. A negative group gives 0.
std::uint8_t pn9_mask(std::int32_t group);

// Whitens or de-whitens `text` in place: in every whole group of 8
// characters, each character whose mask bit is set is inverted ('1' becomes
// '0', any other character '1'). A last group of fewer than 8 characters
// and everything outside `text` stay untouched.
void xor_lfsr(std::span<char> text);

// XORs byte g of `bytes` with mask byte g, for every g. Turning whole groups
// of text into bytes and then calling this gives the same bytes as xor_lfsr
// on the text before the conversion, whatever characters the text holds;
// it is its own inverse.
void xor_lfsr_bytes(std::span<std::uint8_t> bytes);

}  // namespace radioframe
