#include "radioframe/crccatalogue.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "fixtures.hpp"

namespace rf = radioframe;

namespace {

std::span<const std::uint8_t> bytes_of(std::string_view text)
{
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// Every model gives the catalogue's check value of "123456789", by the plain
// register and by its table.
TEST(crccatalogue_test, every_model_gives_its_check_value)
{
    std::set<std::string_view> names;
    for (const rf::CatalogueModel& entry : rf::CRC_CATALOGUE) {
        EXPECT_TRUE(names.insert(entry.name).second) << entry.name << " twice";
        EXPECT_TRUE(rf::crc_model_valid(entry.model)) << entry.name;
        EXPECT_EQ(entry.model.width % 8, 0) << entry.name;
        const auto data = bytes_of(testsupport::CHECK_INPUT);
        EXPECT_EQ(rf::crc_model_compute(entry.model, data), entry.check) << entry.name;
        EXPECT_EQ(rf::crc_table_compute(rf::crc_table_make(entry.model), data), entry.check)
            << entry.name;
    }
    // Every width the format takes is there.
    for (const std::string_view name : {"CRC-8/SMBUS", "CRC-16/CMS", "CRC-24/BLE", "CRC-32/MEF"}) {
        EXPECT_NE(rf::find_crc_model(name), nullptr) << name;
    }
}

// The table against the plain register, on random models and data of every
// length up to 40: both orders, every width the format takes.
TEST(crccatalogue_test, table_agrees_with_the_plain_register)
{
    std::mt19937 random(24);
    for (int round = 0; round < 400; ++round) {
        const std::uint8_t width = static_cast<std::uint8_t>(8 * (1 + round % 4));
        const std::uint32_t mask = rf::crc_width_mask(width);
        const rf::CrcModel model{width, static_cast<std::uint32_t>(random()) & mask,
                                 static_cast<std::uint32_t>(random()) & mask,
                                 static_cast<std::uint32_t>(random()) & mask, round % 8 >= 4};
        std::vector<std::uint8_t> data(static_cast<std::size_t>(round % 41));
        for (std::uint8_t& byte : data) {
            byte = static_cast<std::uint8_t>(random());
        }
        ASSERT_EQ(rf::crc_table_compute(rf::crc_table_make(model), data),
                  rf::crc_model_compute(model, data))
            << "width " << int{width} << " poly " << std::hex << model.poly << " round " << round;
    }
}

TEST(crccatalogue_test, names_and_aliases_are_found_whatever_their_case)
{
    const struct {
        std::string_view asked;
        std::string_view found;
    } cases[] = {
        {"CRC-16/CMS", "CRC-16/CMS"},
        {"crc-16/cms", "CRC-16/CMS"},
        {"CRC-16/CCITT-FALSE", "CRC-16/IBM-3740"},
        {"MODBUS", "CRC-16/MODBUS"},
        {"crc-32", "CRC-32/ISO-HDLC"},
        {"X-25", "CRC-16/IBM-SDLC"},
    };
    for (const auto& c : cases) {
        const rf::CatalogueModel* const entry = rf::find_crc_model(c.asked);
        ASSERT_NE(entry, nullptr) << c.asked;
        EXPECT_EQ(entry->name, c.found) << c.asked;
    }
    for (const std::string_view unknown : {"", "CRC-16", "CRC-16/CMS ", "CRC-12/UMTS"}) {
        EXPECT_EQ(rf::find_crc_model(unknown), nullptr) << unknown;
    }
    EXPECT_EQ(rf::find_crc_model_of({16, 0x1021, 0x1D0F, 0xFFFF, false}), nullptr);
    EXPECT_EQ(rf::find_crc_model_of({16, 0x1021, 0x0000, 0x0000, true})->name, "CRC-16/KERMIT");
}

TEST(crccatalogue_test, nearest_names_come_first)
{
    std::array<std::string_view, 3> names{};
    ASSERT_EQ(rf::nearest_crc_names("CRC-16/CMZ", names), 3U);
    EXPECT_EQ(names[0], "CRC-16/CMS");
    ASSERT_EQ(rf::nearest_crc_names("crc-32/mpeg2", names), 3U);
    EXPECT_EQ(names[0], "CRC-32/MPEG-2");
    // A name far longer than any is still compared, and gives names.
    EXPECT_EQ(rf::nearest_crc_names(std::string(5000, 'x'), names), 3U);
}

}  // namespace
