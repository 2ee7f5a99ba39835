// whitening.hpp -- PN9 data whitening of bit text.
//
// Everything after the sync word is XORed on air with the PN9 sequence
// (x^9 + x^5 + 1, seed 0x1FF: a 9-stage register, all ones at the start,
// feedback stage 3 XOR stage 8). Its mask bytes begin FF E1 1D 9A ED 85 33
// 24 EA 7A D2 39 70 97 57 0A. The operation works on the characters of bit
// text, whole groups of 8 only, and is its own inverse on '0'/'1' text.
#pragma once

#include <cstdint>
#include <span>

namespace radioframe {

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
