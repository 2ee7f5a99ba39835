#include <gtest/gtest.h>

#include <string>

#include "codec_cases.hpp"

namespace {

const clitest::Codec CHIPCODEC{"chipcodec", CHIPCODEC_BIN};

TEST(chipcodec_test, worked_examples)
{
    const clitest::CodecCase cases[] = {
        {"expand", "d", "0110", "0001111000"},
        {"anything but 0 expands as a one", "d", "a0\xff", "1100011"},
        {"collapse", "e", "0001111000", "0110"},
        {"leftovers of a run are dropped", "e", "000110001111100", "01011"},
        {"too short a run", "e", "00", ""},
        {"a single one chip", "e", "1", ""},
        {"two zero bits in one run", "e", "000000", "00"},
        {"a leftover does not carry over a change", "e", "00100", ""},
        {"anything but 0 is a one chip", "e", "x\x80", "1"},
        {"empty expand", "d", "", ""},
        {"empty collapse", "e", "", ""},
    };
    clitest::expect_cases(CHIPCODEC, cases);
}

TEST(chipcodec_test, collapsing_expanded_bits_gives_them_back)
{
    // One argument holds at most 131071 characters: the longest data whose output surely fits.
    clitest::expect_inverse(CHIPCODEC, "d", "e", 17, 131071 / 3);
    // Long runs cross the output buffer.
    EXPECT_EQ(clitest::output(CHIPCODEC, "e", std::string(130000, '0'), "long zero run"),
              std::string(130000 / 3, '0'));
    EXPECT_EQ(clitest::output(CHIPCODEC, "e", std::string(130000, '1'), "long one run"),
              std::string(130000 / 2, '1'));
}

}  // namespace
