#include <gtest/gtest.h>

#include <string>

#include "bit_text.hpp"
#include "codec_cases.hpp"
#include "run_program.hpp"

using testsupport::bits_of;
using testsupport::run_codec;

namespace {

const std::string HEADER = bits_of(testsupport::FRAME_HEAD);

const clitest::Codec SCRAMBLECODEC{"scramblecodec", SCRAMBLECODEC_BIN};
using Case = clitest::CodecCase;

TEST(scramblecodec_test, reference_frame_both_ways)
{
    const std::string scrambled = HEADER + bits_of({0x0B, 0x77, 0xF3, 0xDE, 0xA8, 0xB0, 0xDA, 0xD3,
                                                    0xEC, 0xE9, 0xC7, 0xA3, 0x5A, 0x5A});
    const std::string plain = HEADER + bits_of({0x0B, 0x01, 0xA0, 0x11, 0x12, 0x34, 0x56, 0x65,
                                                0x43, 0x21, 0x02, 0x03, 0x00, 0x00});
    const std::string scrambled_out =
        scrambled.substr(0, scrambled.size() - 16) + std::string(16, '0');
    const Case cases[] = {
        {"decode", "d", scrambled, plain, 0},
        {"decode by word", "decode", scrambled, plain, 0},
        {"encode", "e", plain, scrambled_out, 0},
        {"capital D encodes", "D", plain, scrambled_out, 0},
        {"empty mode encodes", "", plain, scrambled_out, 0},
    };
    clitest::expect_cases(SCRAMBLECODEC, cases);
}

TEST(scramblecodec_test, lengths_and_partial_groups)
{
    const std::string ones_2048(2048, '1');
    const Case cases[] = {
        {"3 characters are refused", "d", "111", "", 255},
        {"3 characters are refused encoding", "e", "111", "", 255},
        {"2049 characters are refused", "e", ones_2048 + "1", "", 255},
        {"4 characters make one zeroed byte", "d", "1111", "00000000", 0},
        {"12 characters make two zeroed bytes", "d", std::string(12, '1'), std::string(16, '0'), 0},
        {"13 bytes: byte 10 is the region's end", "e", std::string(104, '1'),
         bits_of({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x89, 0, 0, 0}), 0},
    };
    clitest::expect_cases(SCRAMBLECODEC, cases);
    const auto full = run_codec(SCRAMBLECODEC_BIN, "d", ones_2048);
    EXPECT_EQ(full.status, 0);
    ASSERT_EQ(full.out.size(), 2048U) << "2048 characters are processed completely";
    EXPECT_EQ(full.out.substr(2032), std::string(16, '0'));
}

TEST(scramblecodec_test, only_one_characters_are_one_bits)
{
    // Letters and high bytes (here the two bytes of a UTF-8 "é") read as zero
    // bits; the output holds '0' and '1' only.
    const std::string odd = std::string(
                                "1x1\xc3\xa9"
                                "1z1") +
                            HEADER.substr(8) + "\x80\xff";
    const auto run = run_codec(SCRAMBLECODEC_BIN, "d", odd);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, bits_of({0xA5, 0xAA, 0xAA, 0xAA, 0xE9, 0xCA, 0, 0}));
    EXPECT_EQ(run.err, "");
}

}  // namespace
