#include "radioframe/crc.hpp"
#include "radioframe/frame.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <random>
#include <string_view>
#include <vector>
#include "fixtures.hpp"
#include "model.hpp"

namespace rf = radioframe;

namespace {

TEST(crc_test, published_values)
{
    const std::string_view check = testsupport::CHECK_INPUT;
    const struct {
        const char* name;
        std::vector<std::uint8_t> data;
        std::uint16_t expected;
    } cases[] = {
        {"check value of 123456789", {check.begin(), check.end()}, testsupport::CHECK_VALUE},
        {"no bytes", {}, 0xFFFF},
        {"plain reference payload", testsupport::REFERENCE_PLAIN, testsupport::REFERENCE_CHECK},
        {"scrambled reference payload", testsupport::REFERENCE_SCRAMBLED, 0xA659},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(rf::crc(c.data), c.expected) << c.name;
    }
}

// The library shifts the register sixteen bits at a time (eight for a last odd byte); the model's
// plain bit-by-bit register is the reference it must equal for every byte and length.
TEST(crc_test, equals_the_bit_by_bit_register)
{
    for (unsigned value = 0; value < 256; ++value) {
        const std::vector<std::uint8_t> one = {static_cast<std::uint8_t>(value)};
        ASSERT_EQ(rf::crc(one), model::crc16(one)) << "byte " << value;
    }
    std::mt19937 random(12);
    for (std::size_t length = 0; length <= 300; ++length) {
        std::vector<std::uint8_t> data(length);
        for (auto& byte : data) {
            byte = static_cast<std::uint8_t>(random());
        }
        ASSERT_EQ(rf::crc(data), model::crc16(data)) << "length " << length;
    }
}

TEST(crc_test, checked_region_covers_bytes_eight_to_n_minus_three)
{
    std::array<std::uint8_t, 32> frame{};
    const struct {
        std::int32_t n;
        std::size_t size;
    } cases[] = {{8, 0}, {9, 0}, {10, 0}, {11, 1}, {22, 12}, {32, 22}};
    for (const auto& c : cases) {
        const auto region = rf::checked_region(frame, c.n);
        EXPECT_EQ(region.size(), c.size) << "n = " << c.n;
        if (!region.empty()) {
            EXPECT_EQ(region.data(), frame.data() + 8) << "n = " << c.n;
        }
    }
}

}  // namespace
