#include "radioframe/whitening.hpp"

#include "radioframe/bittext.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "bit_text.hpp"
#include "fixtures.hpp"
#include "model.hpp"

namespace rf = radioframe;
using testsupport::bits_of;

namespace {

std::string whitened(std::string text)
{
    rf::xor_lfsr(text);
    return text;
}

TEST(whitening_test, first_masks_are_the_pn9_sequence)
{
    for (std::int32_t group = 0; group < 16; ++group) {
        EXPECT_EQ(rf::pn9_mask(group), testsupport::PN9_MASKS[static_cast<std::size_t>(group)])
            << "group " << group;
    }
}

TEST(whitening_test, whitens_whole_groups_only)
{
    const struct {
        const char* name;
        std::string text;
        std::string expected;
    } cases[] = {
        {"empty", "", ""},
        {"short group untouched", "0000000", "0000000"},
        {"one group", "00000000", "11111111"},
        {"two groups", "0000000000000000", "1111111111100001"},
        {"partial second group untouched", "000000001010", "111111111010"},
        {"ones become zeros", "11111111", "00000000"},
        // Inverting gives '1' for anything but '1'; unmasked characters stay.
        {"odd characters",
         std::string("ab\xff"
                     "c1xyz") +
             "a1b2c3d4",
         "11110111"
         "101"
         "2c3d"
         "1"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(whitened(c.text), c.expected) << c.name;
    }
}

// xor_lfsr works a word at a time; the reference model's register clocked
// character by character is the plain version it must agree with.
TEST(whitening_test, word_at_a_time_agrees_with_the_plain_register)
{
    std::mt19937 random(9);
    for (std::size_t length : {0U, 7U, 8U, 100U, 4087U, 4088U, 4096U, 8U * 511U + 3U, 65536U}) {
        std::string text(length, '0');
        for (char& c : text)
            c = "01\x80x"[random() % 4];
        EXPECT_EQ(whitened(text), model::whiten(text)) << "length " << length;
    }
}

TEST(whitening_test, never_touches_characters_outside_the_text)
{
    std::string buffer = "xxxx" + std::string(20, '0') + "yyyy";
    rf::xor_lfsr(std::span(buffer).subspan(4, 20));
    EXPECT_EQ(buffer.substr(0, 4), "xxxx");
    EXPECT_EQ(buffer.substr(4, 16), bits_of({0xFF, 0xE1}));
    EXPECT_EQ(buffer.substr(20), "0000yyyy");
}

TEST(whitening_test, applying_twice_restores_bit_text)
{
    std::mt19937 random(11);
    for (std::size_t length : {8U, 9U, 63U, 64U, 4088U, 4095U, 65536U}) {
        const std::string text = testsupport::random_bits(random, length);
        EXPECT_EQ(whitened(whitened(text)), text) << "length " << length;
    }
}

TEST(whitening_test, whitening_bytes_equals_whitening_their_text)
{
    // Any character may stand in a capture: a masked one becomes a one bit
    // exactly when it was not '1', which is what XOR with the mask does.
    std::mt19937 random(5);
    std::uniform_int_distribution<int> byte(1, 255);
    for (std::size_t groups : {0U, 1U, 2U, 510U, 511U, 512U, 1100U}) {
        for (const int percent_odd : {0, 30}) {
            std::string text(8 * groups, '0');
            for (char& c : text) {
                const bool odd = byte(random) % 100 < percent_odd;
                c = odd ? static_cast<char>(byte(random)) : "01"[random() % 2];
            }
            std::vector<std::uint8_t> bytes(groups);
            rf::bitstring_to_bytes(text, bytes);
            rf::xor_lfsr_bytes(bytes);

            std::vector<std::uint8_t> expected(groups);
            rf::bitstring_to_bytes(whitened(text), expected);
            EXPECT_EQ(bytes, expected) << groups << " groups, " << percent_odd << "% odd";
        }
    }
}

}  // namespace

// Both bit orders of the sequence against their published first bytes, and
// the register's period: after 511 bytes it starts again.
TEST(whitening_test, both_orders_of_the_sequence)
{
    const std::vector<std::uint8_t> reversed = {0xFF, 0x87, 0xB8, 0x59, 0xB7, 0xA1, 0xCC, 0x24,
                                                0x57, 0x5E, 0x4B, 0x9C, 0x0E, 0xE9, 0xEA, 0x50};
    const auto masks = rf::pn9_masks(false);
    const auto ccitt = rf::pn9_masks(true);
    for (std::size_t g = 0; g < 16; ++g) {
        EXPECT_EQ(masks[g], testsupport::PN9_MASKS[g]) << "group " << g;
        EXPECT_EQ(ccitt[g], reversed[g]) << "group " << g;
    }
    EXPECT_EQ(rf::pn9_mask(511), masks[0]);
    EXPECT_EQ(rf::pn9_mask(510), masks[510]);
}
