#include "radioframe/scramble.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <random>
#include <string>
#include <vector>
#include "bit_text.hpp"
#include "fixtures.hpp"

namespace rf = radioframe;

namespace {

using Frame = std::array<std::uint8_t, 256>;

// The payload of the reference frame, bytes 8 to 19, plain and scrambled.
const std::vector<std::uint8_t>& PLAIN = testsupport::REFERENCE_PLAIN;
const std::vector<std::uint8_t>& SCRAMBLED = testsupport::REFERENCE_SCRAMBLED;

Frame reference_frame(const std::vector<std::uint8_t>& payload)
{
    Frame frame{};
    std::copy(testsupport::FRAME_HEAD.begin(), testsupport::FRAME_HEAD.end(), frame.begin());
    std::copy(payload.begin(), payload.end(), frame.begin() + 8);
    frame[20] = 0x12;  // check sequence: left alone
    frame[21] = 0x34;
    return frame;
}

std::vector<std::uint8_t> payload_of(const Frame& frame)
{
    return {frame.begin() + 8, frame.begin() + 20};
}

TEST(scramble_test, reference_frame_scrambles_and_descrambles)
{
    const Frame plain = reference_frame(PLAIN);
    Frame raw = plain;
    rf::scramble_payload(plain, raw, 22);
    EXPECT_EQ(payload_of(raw), SCRAMBLED);

    Frame back = raw;
    rf::descramble_payload(raw, back, 22);
    EXPECT_EQ(back, plain) << "header, payload and check sequence";
}

TEST(scramble_test, short_frames_follow_the_fixed_region_end)
{
    // The region ends at byte 10 below 14 bytes: byte 10 then always comes out 0.
    const struct {
        const char* name;
        std::int32_t n;
        std::uint8_t byte9, byte10, byte11;
        std::uint8_t scrambled9, scrambled10, scrambled11;
    } cases[] = {
        {"one byte still touches 8 to 10", 1, 0x00, 0x5A, 0x77, 0x76, 0x00, 0x77},
        {"thirteen bytes zero byte 10", 13, 0x12, 0xFF, 0x33, 0x64, 0x00, 0x33},
        // n = 14: one chain link at 10, byte 11 is the region's end.
        {"fourteen bytes chain once", 14, 0x00, 0xA0, 0x11, 0x76, 0xF2, 0xB1},
    };
    for (const auto& c : cases) {
        Frame plain{};
        plain[9] = c.byte9;
        plain[10] = c.byte10;
        plain[11] = c.byte11;
        Frame raw = plain;
        rf::scramble_payload(plain, raw, c.n);
        EXPECT_EQ(raw[9], c.scrambled9) << c.name;
        EXPECT_EQ(raw[10], c.scrambled10) << c.name;
        EXPECT_EQ(raw[11], c.scrambled11) << c.name;

        Frame back = raw;
        rf::descramble_payload(raw, back, c.n);
        EXPECT_EQ(back[9], c.byte9) << c.name;
        EXPECT_EQ(back[10], c.n >= 14 ? c.byte10 : 0) << c.name;
    }
}

TEST(scramble_test, descramble_inverts_scramble_from_fourteen_bytes_on)
{
    std::mt19937 random(7);
    for (std::int32_t n = 14; n <= 256; ++n) {
        Frame plain{};
        for (auto& byte : plain)
            byte = static_cast<std::uint8_t>(random());
        Frame raw = plain;
        rf::scramble_payload(plain, raw, n);
        Frame back = raw;
        rf::descramble_payload(raw, back, n);
        EXPECT_EQ(back, plain) << "n = " << n;
    }
}

}  // namespace

// The whole payload step of a frame given as text: bytes, scrambling in
// either direction, and the check sequence set to zero.
TEST(scramble_test, convert_payload_zeroes_the_check_sequence)
{
    const auto frame_with = [](const std::vector<std::uint8_t>& body) {
        std::vector<std::uint8_t> frame = testsupport::FRAME_HEAD;
        frame.insert(frame.end(), body.begin(), body.end());
        frame.insert(frame.end(), {0x5A, 0xA5});  // any check sequence
        return frame;
    };
    const std::vector<std::uint8_t> scrambled = frame_with(testsupport::REFERENCE_SCRAMBLED);
    std::vector<std::uint8_t> plain = frame_with(testsupport::REFERENCE_PLAIN);
    const struct {
        const char* name;
        std::string text;
        bool descrambling;
        std::vector<std::uint8_t> expected;
    } cases[] = {
        {"descrambled", testsupport::bits_of(scrambled), true,
         frame_with(testsupport::REFERENCE_PLAIN)},
        {"scrambled", testsupport::bits_of(plain), false,
         frame_with(testsupport::REFERENCE_SCRAMBLED)},
        {"one byte from four characters", "1111", true, {0x00}},
        {"two bytes", "111111111111", false, {0x00, 0x00}},
        {"too short for a byte", "111", true, {}},
    };
    for (auto c : cases) {
        if (c.expected.size() >= 2) {
            c.expected[c.expected.size() - 2] = 0;
            c.expected[c.expected.size() - 1] = 0;
        }
        std::vector<std::uint8_t> result(rf::payload_capacity(c.text.size()), 0xEE);
        std::vector<std::uint8_t> work(rf::payload_capacity(c.text.size()), 0xEE);
        const std::int32_t n = rf::convert_payload(c.text, c.descrambling, result, work);
        result.resize(static_cast<std::size_t>(n));
        EXPECT_EQ(result, c.expected) << c.name;
    }
}
