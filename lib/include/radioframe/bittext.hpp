// bittext.hpp -- bit text: one character per bit, most significant bit first.
//
// Character 0 of a text is bit 7 of byte 0, character 7 is bit 0 of byte 0,
// character 8 is bit 7 of byte 1, and so on. When text becomes bytes only the
// character '1' is a one bit; every other character, letters, digits, high
// bytes and the zeros behind the text's end, is a zero bit. Bytes become the
// characters '0' and '1' only.
//
// A buffer smaller than a function asks for gets a count of 0, and nothing
// is written into it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace radioframe {

// Characters per byte of bit text.
inline constexpr std::int32_t BITS_PER_BYTE = 8;

// Bytes that bitstring_to_bytes makes of a text of `text_size` characters.
constexpr std::size_t bytes_capacity(std::size_t text_size) { return (text_size + 4) / 8; }

// Characters that bytes_to_bitstring writes for `byte_count` bytes, its NUL included.
constexpr std::size_t bitstring_capacity(std::size_t byte_count)
{
    return BITS_PER_BYTE * byte_count + 1;
}

// The byte whose bit (7 - i) is set exactly when group[i] is '1'.
std::uint8_t str2byte(std::span<const char, 8> group);

// Converts `text` into bytes at the start of `frame` and returns their count n.
// Groups of 8 characters make one byte each; a last group of 4 to 7
// characters still makes a byte (its missing characters are zero bits), a
// last group of 1 to 3 characters is dropped. So n is ((L - 4) div 8) + 1 for
// a length L of at least 4, and 0 below: bytes_capacity(L). Returns 0, and
// writes nothing, when `frame` holds fewer than n bytes.
std::int32_t bitstring_to_bytes(std::string_view text, std::span<std::uint8_t> frame);

// Writes bytes 0 to n-1 of `frame` as 8n characters '0'/'1' from the start of
// `text`, followed by a terminating NUL, and returns 8n. Returns 0, and
// writes nothing, when `text` holds fewer than bitstring_capacity(n)
// characters or n is negative or more than frame.size().
std::size_t bytes_to_bitstring(std::span<const std::uint8_t> frame, std::int32_t n,
                               std::span<char> text);

}  // namespace radioframe

namespace radioframe {

// Bit text as a stream or a string of several lines holds it: the bits '0'
// and '1', with blanks and line ends (space, tab, LF, CR, VT, FF) anywhere
// between them, which carry no bit. Any other byte is no bit text: it is
// dropped too, and the first one is noted with its place.
struct BitTextReader {
    std::uint64_t line = 1;    // the line of the next byte, from 1 (a LF starts the next)
    std::uint64_t column = 0;  // the column of the last byte read on it, from 1
    bool refused = false;      // whether a byte that is no bit text was read
    std::uint64_t refused_line = 0;
    std::uint64_t refused_column = 0;
    std::uint8_t refused_byte = 0;  // the first such byte, at that line and column
};

// The count of bit characters ('0' or '1') at the start of `text`: the place
// of the first other character, or text.size().
std::size_t bit_text_run(std::string_view text);

// Reads the first min(text.size(), bits.size()) bytes of `text` into
// `bits`: each bit character copied, in order, everything else dropped.
// Returns the count of bits written. `bits` may start at the first byte of
// `text`, so that the bits move to the front of their own buffer.
std::size_t read_bit_text(std::span<const std::uint8_t> text, std::span<std::uint8_t> bits,
                          BitTextReader& reader);

}  // namespace radioframe
