#include "radioframe/crcmodel.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string_view>

namespace rf = radioframe;

namespace {

// The catalogue's check values of "123456789", one model of each width and
// both bit orders.
TEST(crcmodel_test, catalogue_check_values)
{
    const std::string_view check = "123456789";
    const std::span<const std::uint8_t> data{reinterpret_cast<const std::uint8_t*>(check.data()),
                                             check.size()};
    const struct {
        const char* name;
        rf::CrcModel model;
        std::uint32_t expected;
    } cases[] = {
        {"CRC-8/SMBUS", {8, 0x07, 0x00, 0x00, false}, 0xF4},
        {"CRC-8/MAXIM-DOW", {8, 0x31, 0x00, 0x00, true}, 0xA1},
        {"CRC-16/CMS", {16, 0x8005, 0xFFFF, 0x0000, false}, 0xAEE7},
        {"CRC-16/XMODEM", {16, 0x1021, 0x0000, 0x0000, false}, 0x31C3},
        {"CRC-16/GENIBUS", {16, 0x1021, 0xFFFF, 0xFFFF, false}, 0xD64E},
        {"CRC-16/KERMIT", {16, 0x1021, 0x0000, 0x0000, true}, 0x2189},
        {"CRC-16/MODBUS", {16, 0x8005, 0xFFFF, 0x0000, true}, 0x4B37},
        {"CRC-24/OPENPGP", {24, 0x864CFB, 0xB704CE, 0x000000, false}, 0x21CF02},
        {"CRC-32/ISO-HDLC", {32, 0x04C11DB7, 0xFFFFFFFF, 0xFFFFFFFF, true}, 0xCBF43926},
        {"CRC-32/BZIP2", {32, 0x04C11DB7, 0xFFFFFFFF, 0xFFFFFFFF, false}, 0xFC891918},
    };
    for (const auto& c : cases) {
        EXPECT_TRUE(rf::crc_model_valid(c.model)) << c.name;
        EXPECT_EQ(rf::crc_model_compute(c.model, data), c.expected) << c.name;
    }
}

TEST(crcmodel_test, values_outside_the_width_are_refused)
{
    EXPECT_FALSE(rf::crc_model_valid({7, 0x07, 0, 0, false}));
    EXPECT_FALSE(rf::crc_model_valid({33, 0x07, 0, 0, false}));
    EXPECT_FALSE(rf::crc_model_valid({8, 0x107, 0, 0, false}));
    EXPECT_FALSE(rf::crc_model_valid({16, 0x1021, 0x10000, 0, false}));
}

}  // namespace
