/*
 * Checks, by capturing standard output, that bytes and preamble nibbles are printed as bare '0'
 * and '1' characters.
 */
#include "radioframe/print.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "bit_text.hpp"
#include "capture_stdout.hpp"

namespace rf = radioframe;

namespace {

TEST(print_test, print_binary_writes_the_byte_most_significant_bit_first)
{
    // Two calls in a row show that no separator or line end comes between bytes: 00000101 and
    // 11000000 run together.
    EXPECT_EQ(testsupport::capture_stdout([] {
                  rf::print_binary(0x05);
                  rf::print_binary(0xC0);
              }),
              "0000010111000000");
}

TEST(print_test, preamble_nibbles)
{
    // Zero and negative counts print nothing.
    const struct {
        std::int32_t count;
        std::string expected;
    } cases[] = {
        {-3, ""}, {0, ""}, {1, "1010"}, {2, "10101010"}, {600, testsupport::repeat("1010", 600)}};
    for (const auto& c : cases) {
        EXPECT_EQ(testsupport::capture_stdout([&] { rf::print_preamble_nibbles(c.count); }),
                  c.expected)
            << "count " << c.count;
    }
}

}  // namespace
