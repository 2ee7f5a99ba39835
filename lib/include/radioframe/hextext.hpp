// hextext.hpp -- captures written as hex or as rtl_433 bit rows, and bytes as hex.
//
// Hex: digits in either case, an optional "0x" in front, spaces and tabs
// anywhere ignored; each digit stands for 4 bits, most significant first.
// A bit row, in rtl_433's notation "{N}HEX", stands for the first N bits of
// HEX (spaces and tabs around and inside ignored as well). Both become bit
// text of '0' and '1', the form every codec of this library reads.
//
// A buffer smaller than a function asks for gets the error buffer_too_small
// (or, from bytes_to_hex, a count of 0), and nothing is written into it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace radioframe {

enum class ParseError : std::uint8_t {
    none,
    bad_hex_digit,     // a character that is neither a hex digit nor a space
    bad_row_count,     // no "{N}" in front, or N not a decimal number
    row_too_short,     // fewer than N bits of hex behind "{N}"
    odd_hex_digits,    // bytes asked for, and a digit left over
    buffer_too_small,  // the output buffer holds less than its capacity function asks
};

// What a conversion into bit text made: the number of characters written,
// and whether the input parsed. On an error `size` is 0 and `at` is the
// index in the input of the character at fault: the bad digit, the start of
// a bad count, the count of a row too short, the last of an odd number of
// digits.
struct ParsedBits {
    std::size_t size = 0;
    ParseError error = ParseError::none;
    std::size_t at = 0;
};

// A byte as a message shows it, in single quotes: 'x' for a printable
// character, '\xNN' (lowercase hex) for a control character, a high byte,
// a quote or a backslash. The text is the library's own, never freed.
std::string_view quoted_char(char c);

// A short English description of `error`, e.g. "not a hex digit".
std::string_view parse_error_message(ParseError error);

// Characters that write_parse_message writes at the most.
inline constexpr std::size_t PARSE_MESSAGE_CAPACITY = 64;

// Writes the message of `error` at index `at` of `record` into `text`,
// which holds PARSE_MESSAGE_CAPACITY characters: parse_error_message(error),
// and for a bad digit the character as quoted_char shows it, "not a hex
// digit 'x'". Returns its size; no terminator.
std::size_t write_parse_message(ParseError error, std::string_view record, std::size_t at,
                                std::span<char> text);

// Characters of bit text that a hex or bit-row record of `record_size`
// characters can make at the most.
constexpr std::size_t parsed_bits_capacity(std::size_t record_size) { return 4 * record_size; }

// Writes the bits of the hex in `record` into `bits`, which holds
// parsed_bits_capacity(record.size()) characters.
ParsedBits hex_to_bits(std::string_view record, std::span<char> bits);

// Writes the first N bits of the bit row "{N}HEX" in `record` into `bits`,
// which holds parsed_bits_capacity(record.size()) characters. Blanks may
// stand inside the braces ("{ 8}", as rtl_433 prints its bit buffer) and
// between the digits, and "0x" in front of the digits ("{24}0xa9878c").
ParsedBits row_to_bits(std::string_view record, std::span<char> bits);

// What a conversion into bytes made: the number of bytes written, and
// whether the input parsed. On an error `size` is 0 and `at` is as for ParsedBits.
struct ParsedBytes {
    std::size_t size = 0;
    ParseError error = ParseError::none;
    std::size_t at = 0;
};

// Writes the bytes of the hex in `record`, two digits each, into `bytes`,
// which holds record.size() / 2 bytes. An odd number of digits is an error.
ParsedBytes hex_to_bytes(std::string_view record, std::span<std::uint8_t> bytes);

// Writes `bytes` as 2 lowercase hex digits each into `text`, which holds
// 2 * bytes.size() characters; no terminator. Returns the digits written,
// 0 when `text` holds fewer.
std::size_t bytes_to_hex(std::span<const std::uint8_t> bytes, std::span<char> text);

}  // namespace radioframe
