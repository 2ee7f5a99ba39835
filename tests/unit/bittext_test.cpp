#include "radioframe/bittext.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "bit_text.hpp"
#include "model.hpp"

namespace rf = radioframe;
using testsupport::bits_of;

namespace {

std::vector<std::uint8_t> to_bytes(const std::string& text)
{
    std::array<std::uint8_t, 64> frame{};
    const std::int32_t n = rf::bitstring_to_bytes(text, frame);
    return {frame.begin(), frame.begin() + n};
}

TEST(bittext_test, str2byte_takes_only_one_characters_as_one_bits)
{
    const struct {
        const char* name;
        const char* group;
        std::uint8_t expected;
    } cases[] = {
        {"all ones", "11111111", 0xFF},
        {"first is bit 7", "10000000", 0x80},
        {"last is bit 0", "00000001", 0x01},
        {"letters are zeros", "1x1y1z1w", 0xAA},
        {"high bytes are zeros", "\xff\x31\x80\x31\xb1\x31\xc0\x31", 0x55},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(rf::str2byte(std::span<const char, 8>(c.group, 8)), c.expected) << c.name;
    }
}

TEST(bittext_test, bitstring_to_bytes_keeps_a_last_group_of_four_or_more)
{
    const struct {
        const char* name;
        std::string text;
        std::vector<std::uint8_t> expected;
    } cases[] = {
        {"empty", "", {}},
        {"three characters are dropped", "111", {}},
        {"four characters make a byte", "1111", {0xF0}},
        {"seven characters make a byte", "1111111", {0xFE}},
        {"one byte", "11111111", {0xFF}},
        {"eleven characters", "11111111111", {0xFF}},
        {"twelve characters", "111111111111", {0xFF, 0xF0}},
        {"mixed", "0000010110100101", {0x05, 0xA5}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(to_bytes(c.text), c.expected) << c.name;
    }
}

// str2byte and bitstring_to_bytes work a word at a time; the reference
// model's character-by-character conversion is the plain version they must
// agree with, for every character class in every position.
TEST(bittext_test, word_at_a_time_agrees_with_the_plain_conversion)
{
    const char classes[] = {'0', '1', '\x31' + 0x40, '\xb1', 'x', '\x01', '\xff', '\x30' + 1};
    std::mt19937 random(3);
    for (std::size_t length = 0; length <= 8 * 40 + 7; ++length) {
        std::string text(length, '0');
        for (char& c : text)
            c = classes[random() % sizeof classes];
        std::vector<std::uint8_t> frame(length / 8 + 1);
        frame.resize(static_cast<std::size_t>(rf::bitstring_to_bytes(text, frame)));
        ASSERT_EQ(frame, model::to_bytes(text)) << "length " << length;
    }
    // Every group of '0', '1' and one other character: 3^8 groups.
    for (int code = 0; code < 6561; ++code) {
        std::array<char, 8> group{};
        for (int i = 0, rest = code; i < 8; ++i, rest /= 3)
            group[static_cast<std::size_t>(i)] = "01\x80"[rest % 3];
        const std::string text(group.begin(), group.end());
        ASSERT_EQ(rf::str2byte(group), model::to_bytes(text).at(0)) << text;
    }
}

TEST(bittext_test, bitstring_to_bytes_reads_nothing_past_the_text)
{
    // Ones right behind the view must not leak into its last partial byte.
    const std::string backing =
        "1111"
        "1111";
    std::array<std::uint8_t, 2> frame{};
    ASSERT_EQ(rf::bitstring_to_bytes(std::string_view(backing).substr(0, 4), frame), 1);
    EXPECT_EQ(frame[0], 0xF0);
    EXPECT_EQ(frame[1], 0x00);
}

TEST(bittext_test, bytes_to_bitstring_writes_eight_characters_a_byte_and_a_terminator)
{
    const std::array<std::uint8_t, 3> frame = {0x05, 0xFF, 0x80};
    std::array<char, 32> text;
    text.fill('x');
    rf::bytes_to_bitstring(frame, 3, text);
    EXPECT_EQ(std::string(text.data()), "000001011111111110000000");
    EXPECT_EQ(text[25], 'x');

    rf::bytes_to_bitstring(frame, 0, text);
    EXPECT_EQ(text[0], '\0');
}

TEST(bittext_test, every_byte_survives_the_round_trip)
{
    std::array<std::uint8_t, 256> frame{};
    for (std::size_t i = 0; i < frame.size(); ++i)
        frame[i] = static_cast<std::uint8_t>(i);
    std::array<char, 256 * 8 + 1> text{};
    rf::bytes_to_bitstring(frame, 256, text);
    std::array<std::uint8_t, 256> back{};
    ASSERT_EQ(rf::bitstring_to_bytes({text.data(), 256 * 8}, back), 256);
    EXPECT_EQ(back, frame);
    EXPECT_EQ(std::string(text.data(), 16), bits_of({0x00, 0x01}));
}

TEST(bittext_test, read_bit_text_keeps_the_bits_and_notes_the_first_junk)
{
    const struct {
        const char* name;
        std::string text;
        std::string bits;
        bool refused;
        std::uint64_t line, column;
        std::uint8_t byte;
        std::uint64_t last_line, last_column;
    } cases[] = {
        {"bits only", "0110", "0110", false, 0, 0, 0, 1, 4},
        {"blanks and line ends", " 01\t1\r\n0\v1\f", "01101", false, 0, 0, 0, 2, 4},
        {"junk dropped, the first noted", "01\n1x0y", "0110", true, 2, 2, 'x', 2, 4},
        {"a NUL and a high byte", std::string("0\0", 2) + "\xc3" + "1", "01", true, 1, 2, 0, 1, 4},
    };
    for (const auto& c : cases) {
        const std::span text(reinterpret_cast<const std::uint8_t*>(c.text.data()), c.text.size());
        std::vector<std::uint8_t> bits(c.text.size());
        rf::BitTextReader reader;
        const std::size_t kept = rf::read_bit_text(text, bits, reader);
        EXPECT_EQ(std::string(bits.begin(), bits.begin() + static_cast<std::ptrdiff_t>(kept)),
                  c.bits)
            << c.name;
        EXPECT_EQ(reader.refused, c.refused) << c.name;
        EXPECT_EQ(reader.refused_line, c.line) << c.name;
        EXPECT_EQ(reader.refused_column, c.column) << c.name;
        EXPECT_EQ(reader.refused_byte, c.byte) << c.name;
        EXPECT_EQ(reader.line, c.last_line) << c.name;
        EXPECT_EQ(reader.column, c.last_column) << c.name;
    }
}

TEST(bittext_test, read_bit_text_reads_in_place_and_no_more_than_fits)
{
    std::string text = "0 1\n1 0 1";
    auto* const data = reinterpret_cast<std::uint8_t*>(text.data());
    rf::BitTextReader reader;
    // Five bytes fit: "0 1\n1" gives three bits; the place goes on from there.
    EXPECT_EQ(rf::read_bit_text(std::span(data, text.size()), std::span(data, 5), reader), 3U);
    EXPECT_EQ(text.substr(0, 3), "011");
    EXPECT_EQ(rf::read_bit_text(std::span(data + 5, 4), std::span(data, 4), reader), 2U);
    EXPECT_EQ(text.substr(0, 2), "01");
    EXPECT_EQ(reader.line, 2U);
    EXPECT_EQ(reader.column, 5U);
}

}  // namespace
