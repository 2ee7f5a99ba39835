// bittext.hpp -- bit text: one character per bit, most significant bit first.
//
// Character 0 of a text is bit 7 of byte 0, character 7 is bit 0 of byte 0,
// character 8 is bit 7 of byte 1, and so on. When text becomes bytes only the
// character '1' is a one bit; every other character, letters, digits, high
// bytes and the zeros behind the text's end, is a zero bit. Bytes become the
// characters '0' and '1' only.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace radioframe {

// The byte whose bit (7 - i) is set exactly when group[i] is '1'.
std::uint8_t str2byte(std::span<const char, 8> group);

// Writes the 8 bits of `byte` to standard output as '0'/'1', most significant first.
void print_binary(std::uint8_t byte);

// Converts `text` into bytes at the start of `frame` and returns their count n.
// Groups of 8 characters make one byte each; a last group of 4 to 7
// characters still makes a byte (its missing characters are zero bits), a
// last group of 1 to 3 characters is dropped. So n is ((L - 4) div 8) + 1 for
// a length L of at least 4, and 0 below. `frame` must hold n bytes.
std::int32_t bitstring_to_bytes(std::string_view text, std::span<std::uint8_t> frame);

// Writes bytes 0 to n-1 of `frame` as 8n characters '0'/'1' from the start of
// `text`, followed by a terminating NUL. `text` must hold 8n + 1 characters.
void bytes_to_bitstring(std::span<const std::uint8_t> frame, std::int32_t n, std::span<char> text);

}  // namespace radioframe
