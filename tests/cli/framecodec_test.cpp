#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "bit_text.hpp"
#include "radioframe/crc.hpp"
#include "run_program.hpp"

using testsupport::bits_of;
using testsupport::PREAMBLE;
using testsupport::repeat;
using testsupport::run_codec;
using testsupport::SYNC;

namespace {

const std::vector<std::uint8_t>& PAYLOAD = testsupport::REFERENCE_PLAIN;

// A plain frame as bit text: preamble, sync, the bytes and the check sequence.
std::string plain_frame(const std::vector<std::uint8_t>& payload, std::uint16_t check)
{
    std::vector<std::uint8_t> tail = payload;
    tail.push_back(static_cast<std::uint8_t>(check >> 8));
    tail.push_back(static_cast<std::uint8_t>(check & 0xFF));
    return PREAMBLE + SYNC + bits_of(tail);
}

// The encoder's bits to send, without the repeated last character and newline.
std::string on_air(const std::string& frame)
{
    const auto run = run_codec(FRAMECODEC_BIN, "e", frame);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
    EXPECT_GE(run.out.size(), 2U);
    if (run.out.size() < 2)
        return {};
    return run.out.substr(0, run.out.size() - 2);
}

TEST(framecodec_test, reference_frame_round_trip)
{
    const auto encoded = run_codec(FRAMECODEC_BIN, "e", plain_frame(PAYLOAD, 0));
    ASSERT_EQ(encoded.status, 0);
    ASSERT_EQ(encoded.out.size(), 178U) << "176 characters, the last again and a newline";
    EXPECT_EQ(encoded.out.substr(0, 64), PREAMBLE + SYNC) << "preamble and sync are not whitened";
    EXPECT_EQ(encoded.out[176], encoded.out[175]);
    EXPECT_EQ(encoded.out[177], '\n');

    const auto decoded = run_codec(FRAMECODEC_BIN, "d", encoded.out.substr(0, 176));
    EXPECT_EQ(decoded.out, plain_frame(PAYLOAD, 0x3D74));
    EXPECT_EQ(decoded.status, 0);
    EXPECT_EQ(decoded.err, "");
    // The repeated character is an incomplete byte and changes nothing.
    EXPECT_EQ(run_codec(FRAMECODEC_BIN, "d", encoded.out.substr(0, 177)).out, decoded.out);
}

TEST(framecodec_test, any_flipped_character_fails_the_check)
{
    const std::string air = on_air(plain_frame(PAYLOAD, 0));
    const std::string failed = PREAMBLE + SYNC;
    for (std::size_t i = 64; i < air.size(); i += testsupport::case_stride()) {
        std::string damaged = air;
        damaged[i] = damaged[i] == '1' ? '0' : '1';
        const auto run = run_codec(FRAMECODEC_BIN, "d", damaged);
        ASSERT_EQ(run.out.size(), 176U) << "flipped " << i;
        EXPECT_EQ(run.out.substr(160), bits_of({0xD0, 0x0F})) << "flipped " << i;
    }
}

TEST(framecodec_test, lead_in_becomes_whole_nibbles)
{
    const std::string air = on_air(plain_frame(PAYLOAD, 0));
    const std::string frame = plain_frame(PAYLOAD, 0x3D74);
    const struct {
        const char* lead_in;
        std::string nibbles;
    } cases[] = {
        {"1", ""},         {"011", ""},      {"x\xff\x80", ""},
        {"10110", "1010"}, {"junk", "1010"}, {"00000000", "10101010"},
    };
    for (const auto& c : cases) {
        const auto run = run_codec(FRAMECODEC_BIN, "d", c.lead_in + air);
        EXPECT_EQ(run.out, c.nibbles + frame) << "lead-in '" << c.lead_in << "'";
    }
    const auto encoded = run_codec(FRAMECODEC_BIN, "e", "00000" + plain_frame(PAYLOAD, 0));
    EXPECT_EQ(encoded.out, "1010" + air + air.back() + "\n");
}

TEST(framecodec_test, trailing_characters_short_of_a_byte_are_dropped)
{
    const std::string air = on_air(plain_frame(PAYLOAD, 0));
    EXPECT_EQ(run_codec(FRAMECODEC_BIN, "d", air + "1101011").out, plain_frame(PAYLOAD, 0x3D74));
}

TEST(framecodec_test, short_frames)
{
    const std::string head = PREAMBLE + SYNC;
    const struct {
        const char* name;
        std::string mode;
        std::string bits;
        std::string out;
    } cases[] = {
        // Eight bytes: the check over no bytes is FFFF, which never matches the sync bytes.
        {"8 bytes decode", "d", head, PREAMBLE + bits_of({0xE9, 0xCA, 0xD0, 0x0F})},
        {"8 bytes encode", "e", head, PREAMBLE + bits_of({0xE9, 0xCA, 0xFF, 0xFF}) + "1\n"},
        // Nine bytes: the check sequence overwrites sync byte 7 and the length byte.
        {"9 bytes decode", "d", head + bits_of({0x42}),
         PREAMBLE + bits_of({0xE9, 0xCA, 0xE9, 0xD0, 0x0F})},
    };
    for (const auto& c : cases) {
        const auto run = run_codec(FRAMECODEC_BIN, c.mode, c.bits);
        EXPECT_EQ(run.out, c.out) << c.name;
        EXPECT_EQ(run.status, 0) << c.name;
    }
    // An encoded 9-byte frame no longer holds the sync pattern, so it decodes to nothing.
    const std::string nine = on_air(head + bits_of({0x42}));
    EXPECT_EQ(run_codec(FRAMECODEC_BIN, "d", nine).out, "");

    // Thirteen bytes: byte 10 comes back as 0; fourteen bytes come back whole.
    const std::vector<std::uint8_t> five = {0x05, 0x11, 0x22, 0x33, 0x44};
    EXPECT_EQ(run_codec(FRAMECODEC_BIN, "d", on_air(plain_frame({0x05, 0x11, 0x22}, 0))).out,
              plain_frame({0x05, 0x11, 0x00},
                          radioframe::crc(std::vector<std::uint8_t>{0x05, 0x11, 0x00})));
    EXPECT_EQ(run_codec(FRAMECODEC_BIN, "d", on_air(plain_frame({0x05, 0x11, 0x22, 0x33}, 0))).out,
              plain_frame({0x05, 0x11, 0x22, 0x33},
                          radioframe::crc(std::vector<std::uint8_t>{0x05, 0x11, 0x22, 0x33})));
}

TEST(framecodec_test, no_acceptable_sync_pattern_prints_nothing)
{
    for (const std::string& bits : {std::string(100, '1'), PREAMBLE.substr(1) + SYNC,
                                    PREAMBLE + SYNC.substr(0, 31), std::string("1111")}) {
        for (const char* mode : {"d", "e"}) {
            const auto run = run_codec(FRAMECODEC_BIN, mode, bits);
            EXPECT_EQ(run.out, "") << bits;
            EXPECT_EQ(run.status, 0) << bits;
        }
    }
}

TEST(framecodec_test, length_limits)
{
    const std::string longest = plain_frame(std::vector<std::uint8_t>(8182, 0x5A), 0);
    ASSERT_EQ(longest.size(), 65536U);
    for (const char* mode : {"d", "e"}) {
        EXPECT_EQ(run_codec(FRAMECODEC_BIN, mode, "101").status, 255);
        EXPECT_EQ(run_codec(FRAMECODEC_BIN, mode, "101").out, "");
        const auto too_long = run_codec(FRAMECODEC_BIN, mode, longest + "0");
        EXPECT_EQ(too_long.status, 255);
        EXPECT_EQ(too_long.out, "");
        EXPECT_EQ(run_codec(FRAMECODEC_BIN, mode, longest).status, 0);
    }
}

TEST(framecodec_test, largest_frame_round_trips)
{
    std::mt19937 random(3);
    std::vector<std::uint8_t> payload(8182);
    for (auto& byte : payload)
        byte = static_cast<std::uint8_t>(random());
    const std::string air = on_air(plain_frame(payload, 0));
    ASSERT_EQ(air.size(), 65536U);
    EXPECT_EQ(run_codec(FRAMECODEC_BIN, "d", air).out,
              plain_frame(payload, radioframe::crc(payload)));
}

TEST(framecodec_test, decoding_an_encoded_frame_gives_it_back)
{
    // Frames of 10 to 12 bytes and of 14 bytes or more survive the round trip,
    // with the check sequence computed over their plain bytes.
    std::mt19937 random(5);
    std::vector<std::size_t> sizes = {10, 11, 12, 14, 15, 16, 22, 255, 256, 1023, 1024, 1025, 4096};
    for (int i = 0; i < 40; ++i)
        sizes.push_back(14 + random() % (8192 - 14 + 1));
    for (std::size_t k = 0; k < sizes.size(); k += testsupport::case_stride()) {
        const std::size_t size = sizes[k];
        std::vector<std::uint8_t> payload(size - 10);
        for (auto& byte : payload)
            byte = static_cast<std::uint8_t>(random());
        const std::string air = on_air(plain_frame(payload, static_cast<std::uint16_t>(random())));
        EXPECT_EQ(run_codec(FRAMECODEC_BIN, "d", air).out,
                  plain_frame(payload, radioframe::crc(payload)))
            << size << " bytes";
    }
}

}  // namespace
