#include <gtest/gtest.h>

#include <random>
#include <string>

#include "bit_text.hpp"
#include "run_program.hpp"

using testsupport::run_codec;

namespace {

std::string stuff(const std::string& mode, const std::string& bits)
{
    const auto run = run_codec(STUFFCODEC_BIN, mode, bits);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
    return run.out;
}

TEST(stuffcodec_test, worked_examples)
{
    const struct {
        const char* name;
        std::string mode;
        std::string bits;
        std::string out;
    } cases[] = {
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
    for (const auto& c : cases) {
        EXPECT_EQ(stuff(c.mode, c.bits), c.out) << c.name;
    }
}

TEST(stuffcodec_test, decoding_an_encoded_text_gives_it_back)
{
    std::mt19937 random(13);
    for (std::size_t length = 0; length <= 40; ++length) {
        const std::string data = testsupport::random_bits(random, length);
        EXPECT_EQ(stuff("d", stuff("e", data)), data) << length;
    }
    // One argument holds at most 131071 characters: the longest data whose output surely fits.
    const std::string data = testsupport::random_bits(random, 131071 / 12 * 8);
    EXPECT_EQ(stuff("d", stuff("e", data)), data) << data.size() << " characters";
}

}  // namespace
