#include "radioframe/crc.hpp"
#include "radioframe/frame.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>
#include "fixtures.hpp"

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
