#include <gtest/gtest.h>

#include <string>

#include "codec_cases.hpp"

namespace {

const clitest::Codec STUFFCODEC{"stuffcodec", STUFFCODEC_BIN};

TEST(stuffcodec_test, worked_examples)
{
    const clitest::CodecCase cases[] = {
        {"one byte gets no pair", "e", "10110011", "1010100111"},
        {"two bytes get one pair", "e", "1011001110110011", "1010100111011010100111"},
        {"partial byte", "e", "101", "1010"},
        {"partial byte past position 5", "e", "1011001", "101010011"},
        {"decode one group", "d", "101010011101", "10110011"},
        {"decode drops sync bits unread", "d", "101x100y11ab", "10110011"},
        {"decode a partial group", "d", "1010100", "101100"},
        {"odd characters are copied", "e", "x", "x"},
        {"the complement of anything but 0 is 0", "e", "abc", "abc0"},
        {"high bytes are copied", "e", "\xc3\xa9\x80\xff",
         "\xc3\xa9\x80"
         "0\xff"},
        {"empty encode", "e", "", ""},
        {"empty decode", "d", "", ""},
    };
    clitest::expect_cases(STUFFCODEC, cases);
}

TEST(stuffcodec_test, decoding_an_encoded_text_gives_it_back)
{
    // One argument holds at most 131071 characters: the longest data whose output surely fits.
    clitest::expect_inverse(STUFFCODEC, "e", "d", 13, 131071 / 12 * 8);
}

}  // namespace
