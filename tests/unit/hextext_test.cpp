/*
 * Checks the parsers that turn hex text and counted bit rows into '0'/'1' characters or bytes, and
 * the functions that word their errors. Most tests walk a table of cases: the output buffer is
 * sized from the record's length, the parser fills it, and the buffer is cut to the reported size
 * before it is compared. Separate tables pin the index reported with an error and the text of the
 * messages. The tests share no state, so they can run in any order.
 */
#include "radioframe/hextext.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace rf = radioframe;
using rf::ParseError;

namespace {

// Text and error are compared together, so a failing case also proves that the parser reported
// size 0: its expected text is empty beside the error.
struct Bits {
    std::string text;
    ParseError error;
    bool operator==(const Bits&) const = default;
};

// GoogleTest finds this operator through the type's namespace and uses it to print both sides when
// a comparison fails.
std::ostream& operator<<(std::ostream& out, const Bits& bits)
{
    return out << '"' << bits.text << "\" " << rf::parse_error_message(bits.error);
}

// Conversions into buffers of exactly the documented size.
Bits hex_bits(std::string_view record)
{
    std::string bits(rf::parsed_bits_capacity(record.size()), '\0');
    const rf::ParsedBits parsed = rf::hex_to_bits(record, bits);
    // The buffer is sized for the record's length, not its content, so the result has to be cut:
    // "0x" has two characters and yields no bits.
    return {bits.substr(0, parsed.size), parsed.error};
}

Bits row_bits(std::string_view record)
{
    std::string bits(rf::parsed_bits_capacity(record.size()), '\0');
    const rf::ParsedBits parsed = rf::row_to_bits(record, bits);
    return {bits.substr(0, parsed.size), parsed.error};
}

TEST(hextext_test, hex_to_bits)
{
    const struct {
        const char* name;
        // A std::string carries its own length, which the NUL case needs: its three characters
        // would end at the NUL if read as a C string. That literal is split in two because "\02"
        // would be read as one octal escape.
        std::string record;
        Bits expected;
    } cases[] = {
        {"empty", "", {"", ParseError::none}},
        {"digits, most significant bit first", "a5", {"10100101", ParseError::none}},
        {"either case and 0x", "0XfF0a", {"1111111100001010", ParseError::none}},
        {"spaces and tabs anywhere", " 0x1 \t2 ", {"00010010", ParseError::none}},
        {"odd digits are fine", "abc", {"101010111100", ParseError::none}},
        {"0x alone", "0x", {"", ParseError::none}},
        {"not a digit", "12g4", {"", ParseError::bad_hex_digit}},
        {"a NUL is not a digit",
         std::string("1\0"
                     "2",
                     3),
         {"", ParseError::bad_hex_digit}},
        {"x inside", "10x1", {"", ParseError::bad_hex_digit}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(hex_bits(c.record), c.expected) << c.name;
    }
}

TEST(hextext_test, row_to_bits)
{
    // The count takes bits from the front of the digits: {6}fc is 11111100 cut to 111111. Asking
    // for more than the digits hold is row_too_short, as {12} needs three digits and a5 has two.
    // The twenty-digit count, too large for 64 bits, must end in that same error rather than wrap
    // round to a small count.
    const struct {
        const char* name;
        std::string record;
        Bits expected;
    } cases[] = {
        {"whole digits", "{8}a5", {"10100101", ParseError::none}},
        {"count not a multiple of 4", "{6}fc", {"111111", ParseError::none}},
        {"one bit", "{1}8", {"1", ParseError::none}},
        {"extra digits ignored", "{4}f00", {"1111", ParseError::none}},
        {"blanks around and inside", " {12} a b c ", {"101010111100", ParseError::none}},
        {"zero bits", "{0}", {"", ParseError::none}},
        {"blanks inside the braces, as a bit buffer", "{ 8}96", {"10010110", ParseError::none}},
        {"0x in front of the digits", "{ 12 } 0xa5f", {"101001011111", ParseError::none}},
        {"0x alone", "{0}0x", {"", ParseError::none}},
        {"a blank count", "{ }a5", {"", ParseError::bad_row_count}},
        {"no count", "a5", {"", ParseError::bad_row_count}},
        {"empty count", "{}a5", {"", ParseError::bad_row_count}},
        {"count not decimal", "{x8}a5", {"", ParseError::bad_row_count}},
        {"count not closed", "{8a5", {"", ParseError::bad_row_count}},
        {"too few digits", "{12}a5", {"", ParseError::row_too_short}},
        {"count far beyond the record", "{99999999999999999999}a", {"", ParseError::row_too_short}},
        {"bad digit", "{8}a_", {"", ParseError::bad_hex_digit}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(row_bits(c.record), c.expected) << c.name;
    }
}

TEST(hextext_test, hex_to_bytes)
{
    const struct {
        const char* name;
        std::string record;
        std::vector<std::uint8_t> bytes;
        ParseError error;
    } cases[] = {
        {"empty", "", {}, ParseError::none},
        {"two digits a byte", "0B01a0", {0x0B, 0x01, 0xA0}, ParseError::none},
        {"0x and blanks", "0x 3d\t74", {0x3D, 0x74}, ParseError::none},
        {"odd digits", "abc", {}, ParseError::odd_hex_digits},
        {"one digit", "a", {}, ParseError::odd_hex_digits},
        {"not a digit", "zz", {}, ParseError::bad_hex_digit},
    };
    for (const auto& c : cases) {
        // Two digits make a byte, so half the length is always enough. For "abc" that is room for
        // one byte, yet the odd count must still give size 0.
        std::vector<std::uint8_t> bytes(c.record.size() / 2);
        const rf::ParsedBytes parsed = rf::hex_to_bytes(c.record, bytes);
        EXPECT_EQ(parsed.error, c.error) << c.name;
        bytes.resize(parsed.size);
        EXPECT_EQ(bytes, c.bytes) << c.name;
    }
}

TEST(hextext_test, an_error_tells_the_index_of_the_character_at_fault)
{
    // Indexes count from 0 over the whole record, with blanks and 0x included: in " 0x12 g" the g
    // is at 6. A row that is too short is blamed on the first digit of its count, so " {12}a5"
    // gives 2.
    const struct {
        const char* name;
        std::string record;
        bool row;  // row_to_bits, or hex_to_bits
        std::size_t at;
    } cases[] = {
        {"a bad digit behind 0x and blanks", " 0x12 g", false, 6},
        {"a bad digit of a row", "{8} a_", true, 5},
        {"no count", "  a5", true, 2},
        {"a count not closed", "{8a5", true, 2},
        {"a row too short: its count", " {12}a5", true, 2},
        {"a count far beyond the record", "{99999999999999999999}a", true, 1},
    };
    for (const auto& c : cases) {
        std::string bits(rf::parsed_bits_capacity(c.record.size()), '\0');
        const rf::ParsedBits parsed =
            c.row ? rf::row_to_bits(c.record, bits) : rf::hex_to_bits(c.record, bits);
        EXPECT_NE(parsed.error, ParseError::none) << c.name;
        EXPECT_EQ(parsed.at, c.at) << c.name;
    }
    // With an odd number of digits the index is that of the last digit, the one without a partner.
    // Blanks after it do not move it: "abc  " gives 2, not the end of the record.
    const struct {
        std::string record;
        std::size_t at;
    } bytes_cases[] = {{"0x 3d z", 6}, {"3d 7", 3}, {"abc  ", 2}};
    for (const auto& c : bytes_cases) {
        std::vector<std::uint8_t> bytes(c.record.size() / 2);
        const rf::ParsedBytes parsed = rf::hex_to_bytes(c.record, bytes);
        EXPECT_NE(parsed.error, ParseError::none) << c.record;
        EXPECT_EQ(parsed.at, c.at) << c.record;
    }
}

TEST(hextext_test, a_parse_message_quotes_the_bad_digit_safely)
{
    const struct {
        ParseError error;
        std::string record;
        std::size_t at;
        std::string message;
    } cases[] = {
        {ParseError::bad_hex_digit, "12x4", 2, "not a hex digit 'x'"},
        {ParseError::bad_hex_digit, std::string("a\x01", 2), 1, "not a hex digit '\\x01'"},
        {ParseError::bad_hex_digit, "\xe9", 0, "not a hex digit '\\xe9'"},
        {ParseError::bad_hex_digit, "'", 0, "not a hex digit '\\x27'"},
        {ParseError::row_too_short, "{9}a", 1, "fewer hex digits than the bit row's count"},
    };
    for (const auto& c : cases) {
        // The '#' filling shows up in the comparison if the returned length runs past the
        // characters that were written.
        std::string text(rf::PARSE_MESSAGE_CAPACITY, '#');
        text.resize(rf::write_parse_message(c.error, c.record, c.at, text));
        EXPECT_EQ(text, c.message) << c.message;
    }
}

TEST(hextext_test, a_quoted_character_is_itself_or_its_hex_code)
{
    // The cases sit on both edges of printable ASCII: space and '~' stand for themselves, 0x1f and
    // 0x7f become codes. The single quote and the backslash are printable but coded too, so a
    // quoted form can be read in one way only.
    const struct {
        char c;
        std::string_view quoted;
    } cases[] = {
        {'x', "'x'"},        {' ', "' '"},        {'~', "'~'"},        {'"', "'\"'"},
        {'\'', "'\\x27'"},   {'\\', "'\\x5c'"},   {'\0', "'\\x00'"},   {'\t', "'\\x09'"},
        {'\x1f', "'\\x1f'"}, {'\x7f', "'\\x7f'"}, {'\x80', "'\\x80'"}, {'\xff', "'\\xff'"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(rf::quoted_char(c.c), c.quoted) << static_cast<int>(c.c);
    }
    // Every byte reads back from its quoted form, and no two share one.
    for (int byte = 0; byte < 256; ++byte) {
        const std::string_view quoted = rf::quoted_char(static_cast<char>(byte));
        // Three characters are the byte between quotes, six are a quote, \x, two digits and a
        // quote. The indexing below relies on one of these sizes, hence ASSERT.
        ASSERT_TRUE(quoted.size() == 3 || quoted.size() == 6) << byte;
        ASSERT_EQ(quoted.front(), '\'');
        ASSERT_EQ(quoted.back(), '\'');
        // The code's digits start at index 3, behind the quote, the backslash and the x: '\x5c'
        // gives "5c", which is 92.
        const int read = quoted.size() == 3
                             ? static_cast<unsigned char>(quoted[1])
                             : std::stoi(std::string(quoted.substr(3, 2)), nullptr, 16);
        EXPECT_EQ(read, byte) << quoted;
    }
}

TEST(hextext_test, bytes_to_hex_writes_two_lowercase_digits_a_byte)
{
    const std::vector<std::uint8_t> bytes = {0x00, 0x3D, 0x74, 0xFF, 0xA0};
    // One character more than the ten digits needed. It must still be '#' afterwards, which shows
    // that nothing is written past two digits a byte.
    std::string text(2 * bytes.size() + 1, '#');
    rf::bytes_to_hex(bytes, text);
    EXPECT_EQ(text, "003d74ffa0#");
}

TEST(hextext_test, every_error_has_a_message)
{
    // The values are listed by hand, so a new ParseError is not covered until it is added here.
    for (const ParseError error :
         {ParseError::none, ParseError::bad_hex_digit, ParseError::bad_row_count,
          ParseError::row_too_short, ParseError::odd_hex_digits}) {
        EXPECT_FALSE(rf::parse_error_message(error).empty());
        EXPECT_NE(rf::parse_error_message(error), "unknown error");
    }
}

}  // namespace
