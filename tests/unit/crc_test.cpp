#include "radioframe/crc.hpp"
#include "radioframe/frame.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

namespace rf = radioframe;

namespace {

std::vector<std::uint8_t> counting(std::size_t count)
{
    std::vector<std::uint8_t> bytes(count);
    for (std::size_t i = 0; i < count; ++i)
        bytes[i] = static_cast<std::uint8_t>(i % 256);
    return bytes;
}

TEST(crc_test, published_and_reference_values)
{
    const std::string_view check = "123456789";
    const struct {
        const char* name;
        std::vector<std::uint8_t> data;
        std::uint16_t expected;
    } cases[] = {
        {"check value of 123456789", {check.begin(), check.end()}, 0xAEE7},
        {"no bytes", {}, 0xFFFF},
        {"plain reference payload",
         {0x0B, 0x01, 0xA0, 0x11, 0x12, 0x34, 0x56, 0x65, 0x43, 0x21, 0x02, 0x03},
         0x3D74},
        {"scrambled reference payload",
         {0x0B, 0x77, 0xF3, 0xDE, 0xA8, 0xB0, 0xDA, 0xD3, 0xEC, 0xE9, 0xC7, 0xA3},
         0xA659},
        {"300 zero bytes", std::vector<std::uint8_t>(300, 0), 0xA60C},
        {"300 counting bytes", counting(300), 0xFED9},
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
