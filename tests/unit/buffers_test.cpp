// Sizes given beside a buffer that the buffer does not hold, and results made
// up by a caller: refused, with nothing read or written outside. (A buffer
// smaller than its capacity function asks for is the buffer_sizes fuzz
// target's: its committed corpus, replayed by ctest, holds one named case for
// each function and each of its buffers.)
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "radioframe/bittext.hpp"
#include "radioframe/frame.hpp"
#include "radioframe/layout.hpp"
#include "radioframe/whitening.hpp"

namespace rf = radioframe;

namespace {

TEST(buffers_test, frame_sizes_the_buffer_does_not_hold_are_refused)
{
    const std::vector<std::uint8_t> frame(20, 0x11);
    for (const std::int32_t n : {-1, 0, 1, 21, 1 << 30}) {
        EXPECT_EQ(rf::read_check_sequence(frame, n), 0) << n;
        EXPECT_TRUE(rf::checked_region(frame, n).empty()) << n;
        EXPECT_TRUE(rf::payload_region(frame, n).empty()) << n;
        std::vector<std::uint8_t> copy = frame;
        EXPECT_FALSE(rf::write_check_sequence(copy, n, 0xBEEF)) << n;
        EXPECT_EQ(copy, frame) << n;
    }
    for (const std::int32_t n : {-1, 21, 1 << 30}) {
        std::vector<char> text(8 * 64 + 1, 'x');
        EXPECT_EQ(rf::bytes_to_bitstring(frame, n, text), 0U) << n;
        EXPECT_EQ(text, std::vector<char>(8 * 64 + 1, 'x')) << n;
    }
    EXPECT_EQ(rf::read_check_sequence(frame, 20), 0x1111);
    EXPECT_EQ(rf::checked_region(frame, 20).size(), 10U);
    EXPECT_EQ(rf::payload_region(frame, 20).size(), 9U);
    // A made-up result prints nothing, whatever its fields say.
    std::vector<char> text(64, 'x');
    EXPECT_EQ(rf::write_decoded_text(rf::DecodedFrame{0, -5, 3}, frame, text), 0U);
    EXPECT_EQ(rf::write_encoded_text(rf::EncodedFrame{0, 0, 21}, frame, text), 0U);
    EXPECT_EQ(text, std::vector<char>(64, 'x'));
    EXPECT_EQ(rf::pn9_mask(-1), 0);
}

}  // namespace
