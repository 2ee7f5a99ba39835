#include "radioframe/hextext.hpp"

#include <array>
#include <cstring>

#include "forms.hpp"

namespace radioframe {
namespace {

constexpr std::string_view HEX_DIGITS = "0123456789abcdef";

constexpr bool is_blank(char c) { return c == ' ' || c == '\t'; }

// The value of a hex digit, or -1.
constexpr int hex_value(char c)
{
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

std::string_view skip_blanks(std::string_view text)
{
    while (!text.empty() && is_blank(text.front())) {
        text.remove_prefix(1);
    }
    return text;
}

// What each byte value is to a digit loop: a digit's value, a blank, or
// neither.
constexpr std::uint8_t BLANK = 16;
constexpr std::uint8_t NOT_HEX = 17;
constexpr std::array<std::uint8_t, 256> DIGIT_VALUE = []() {
    std::array<std::uint8_t, 256> table{};
    for (std::size_t c = 0; c < table.size(); ++c) {
        const int value = hex_value(static_cast<char>(c));
        table[c] = value >= 0                       ? static_cast<std::uint8_t>(value)
                   : is_blank(static_cast<char>(c)) ? BLANK
                                                    : NOT_HEX;
    }
    return table;
}();

// The four bit characters of every digit value, most significant first.
constexpr std::array<std::array<char, 4>, 16> DIGIT_TEXT = []() {
    std::array<std::array<char, 4>, 16> table{};
    for (std::size_t value = 0; value < table.size(); ++value) {
        for (std::size_t bit = 0; bit < 4; ++bit) {
            table[value][bit] = ((value >> (3 - bit)) & 1U) != 0 ? '1' : '0';
        }
    }
    return table;
}();

ParsedBits digits_to_bits(std::string_view text, std::size_t limit, std::span<char> bits)
{
    return forms::hex_digits_table(text, limit, bits);
}

// Every byte as quoted_char shows it, six characters each: 'x' leaves the
// last three unused.
constexpr std::size_t QUOTED_WIDTH = 6;

constexpr bool quoted_plain(unsigned char byte)
{
    return byte >= 0x20 && byte < 0x7F && byte != '\'' && byte != '\\';
}

constexpr std::array<char, 256 * QUOTED_WIDTH> quoted_table()
{
    std::array<char, 256 * QUOTED_WIDTH> table{};
    for (std::size_t byte = 0; byte < 256; ++byte) {
        char* entry = table.data() + byte * QUOTED_WIDTH;
        entry[0] = '\'';
        if (quoted_plain(static_cast<unsigned char>(byte))) {
            entry[1] = static_cast<char>(byte);
            entry[2] = '\'';
        } else {
            entry[1] = '\\';
            entry[2] = 'x';
            entry[3] = HEX_DIGITS[byte >> 4];
            entry[4] = HEX_DIGITS[byte & 0x0F];
            entry[5] = '\'';
        }
    }
    return table;
}

constexpr std::array<char, 256 * QUOTED_WIDTH> QUOTED = quoted_table();

}  // namespace

ParsedBits forms::hex_digits_plain(std::string_view text, std::size_t limit, std::span<char> bits)
{
    std::size_t at = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (is_blank(c)) {
            continue;
        }
        const int value = hex_value(c);
        if (value < 0) {
            return {0, ParseError::bad_hex_digit, i};
        }
        for (int bit = 3; bit >= 0 && at < limit; --bit) {
            bits[at++] = ((value >> bit) & 1) != 0 ? '1' : '0';
        }
    }
    return {at, ParseError::none};
}

// A whole digit is one 4-character copy; only the digit that meets the limit
// is cut short, and the digits behind it are still checked.
ParsedBits forms::hex_digits_table(std::string_view text, std::size_t limit, std::span<char> bits)
{
    std::size_t at = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const std::uint8_t value = DIGIT_VALUE[static_cast<unsigned char>(text[i])];
        if (value < BLANK) {
            if (limit - at >= 4) {
                std::memcpy(bits.data() + at, DIGIT_TEXT[value].data(), 4);
                at += 4;
            } else {
                std::memcpy(bits.data() + at, DIGIT_TEXT[value].data(), limit - at);
                at = limit;
            }
        } else if (value == NOT_HEX) {
            return {0, ParseError::bad_hex_digit, i};
        }
    }
    return {at, ParseError::none};
}

std::string_view quoted_char(char c)
{
    const auto byte = static_cast<unsigned char>(c);
    return {QUOTED.data() + std::size_t{byte} * QUOTED_WIDTH,
            quoted_plain(byte) ? 3 : QUOTED_WIDTH};
}

std::string_view parse_error_message(ParseError error)
{
    switch (error) {
        case ParseError::none:
            return "no error";
        case ParseError::bad_hex_digit:
            return "not a hex digit";
        case ParseError::bad_row_count:
            return "a bit row starts with {N}, N its number of bits";
        case ParseError::row_too_short:
            return "fewer hex digits than the bit row's count";
        case ParseError::odd_hex_digits:
            return "an odd number of hex digits";
        case ParseError::buffer_too_small:
            return "buffer too small";
    }
    return "unknown error";
}

std::size_t write_parse_message(ParseError error, std::string_view record, std::size_t at,
                                std::span<char> text)
{
    const std::string_view message = parse_error_message(error);
    if (text.size() < PARSE_MESSAGE_CAPACITY) {
        return 0;
    }
    std::memcpy(text.data(), message.data(), message.size());
    std::size_t size = message.size();
    if (error == ParseError::bad_hex_digit && at < record.size()) {
        const std::string_view quoted = quoted_char(record[at]);
        text[size++] = ' ';
        std::memcpy(text.data() + size, quoted.data(), quoted.size());
        size += quoted.size();
    }
    return size;
}

ParsedBits hex_to_bits(std::string_view record, std::span<char> bits)
{
    if (bits.size() < parsed_bits_capacity(record.size())) {
        return {0, ParseError::buffer_too_small};
    }
    std::string_view digits = skip_blanks(record);
    if (digits.size() >= 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
        digits.remove_prefix(2);
    }
    ParsedBits parsed = digits_to_bits(digits, bits.size(), bits);
    parsed.at += record.size() - digits.size();
    return parsed;
}

ParsedBits row_to_bits(std::string_view record, std::span<char> bits)
{
    if (bits.size() < parsed_bits_capacity(record.size())) {
        return {0, ParseError::buffer_too_small};
    }
    std::string_view rest = skip_blanks(record);
    // The index in the record of what `rest` starts with.
    const auto index = [&] { return record.size() - rest.size(); };
    if (rest.empty() || rest.front() != '{') {
        return {0, ParseError::bad_row_count, index()};
    }
    rest = skip_blanks(rest.substr(1));
    const std::size_t count_at = index();
    std::size_t count = 0;
    std::size_t digits = 0;
    for (; !rest.empty() && rest.front() >= '0' && rest.front() <= '9'; rest.remove_prefix(1)) {
        // No row holds more bits than 4 per character of the record.
        count = 10 * count + static_cast<std::size_t>(rest.front() - '0');
        if (count > bits.size()) {
            return {0, ParseError::row_too_short, count_at};
        }
        ++digits;
    }
    rest = skip_blanks(rest);
    if (digits == 0 || rest.empty() || rest.front() != '}') {
        return {0, ParseError::bad_row_count, index()};
    }
    rest = skip_blanks(rest.substr(1));
    if (rest.size() >= 2 && rest[0] == '0' && (rest[1] == 'x' || rest[1] == 'X')) {
        rest.remove_prefix(2);
    }
    ParsedBits parsed = digits_to_bits(rest, count, bits);
    if (parsed.error != ParseError::none) {
        parsed.at += index();
        return parsed;
    }
    if (parsed.size < count) {
        return {0, ParseError::row_too_short, count_at};
    }
    return parsed;
}

ParsedBytes hex_to_bytes(std::string_view record, std::span<std::uint8_t> bytes)
{
    if (bytes.size() < record.size() / 2) {
        return {0, ParseError::buffer_too_small};
    }
    std::string_view digits = skip_blanks(record);
    if (digits.size() >= 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
        digits.remove_prefix(2);
    }
    const std::size_t skipped = record.size() - digits.size();
    std::size_t count = 0;
    std::size_t last = 0;  // the index of the last digit
    for (std::size_t i = 0; i < digits.size(); ++i) {
        const char c = digits[i];
        if (is_blank(c)) {
            continue;
        }
        const int value = hex_value(c);
        if (value < 0) {
            return {0, ParseError::bad_hex_digit, skipped + i};
        }
        const std::size_t at = count / 2;
        // Only a last, odd digit can start a byte past the record.size() / 2 bytes.
        if (at >= bytes.size()) {
            return {0, ParseError::odd_hex_digits, skipped + i};
        }
        bytes[at] = static_cast<std::uint8_t>(count % 2 == 0 ? value << 4 : bytes[at] | value);
        ++count;
        last = skipped + i;
    }
    if (count % 2 != 0) {
        return {0, ParseError::odd_hex_digits, last};
    }
    return {count / 2, ParseError::none, 0};
}

std::size_t bytes_to_hex(std::span<const std::uint8_t> bytes, std::span<char> text)
{
    if (text.size() < 2 * bytes.size()) {
        return 0;
    }
    char* out = text.data();
    for (const std::uint8_t byte : bytes) {
        *out++ = HEX_DIGITS[byte >> 4];
        *out++ = HEX_DIGITS[byte & 0x0F];
    }
    return 2 * bytes.size();
}

}  // namespace radioframe
