#include <gtest/gtest.h>

#include <random>
#include <string>

#include "bit_text.hpp"
#include "run_program.hpp"

using testsupport::run_codec;

namespace {

std::string chips(const std::string& mode, const std::string& bits)
{
    const auto run = run_codec(CHIPCODEC_BIN, mode, bits);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
    return run.out;
}

TEST(chipcodec_test, worked_examples)
{
    const struct {
        const char* name;
        std::string mode;
        std::string bits;
        std::string out;
    } cases[] = {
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
    for (const auto& c : cases) {
        EXPECT_EQ(chips(c.mode, c.bits), c.out) << c.name;
    }
}

TEST(chipcodec_test, collapsing_expanded_bits_gives_them_back)
{
    std::mt19937 random(17);
    for (std::size_t length = 0; length <= 40; ++length) {
        const std::string data = testsupport::random_bits(random, length);
        EXPECT_EQ(chips("e", chips("d", data)), data) << length;
    }
    // One argument holds at most 131071 characters: the longest data whose output surely fits.
    const std::string data = testsupport::random_bits(random, 131071 / 3);
    EXPECT_EQ(chips("e", chips("d", data)), data) << data.size() << " characters";
    // Long runs cross the output buffer.
    EXPECT_EQ(chips("e", std::string(130000, '0')), std::string(130000 / 3, '0'));
    EXPECT_EQ(chips("e", std::string(130000, '1')), std::string(130000 / 2, '1'));
}

}  // namespace
