// Stress: the largest input each program accepts, and every byte value 1 to
// 255 in every position class of its input, run through the built programs
// and compared byte for byte with the reference model.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "bit_text.hpp"
#include "model.hpp"
#include "run_program.hpp"

using testsupport::bits_of;
using testsupport::PREAMBLE;
using testsupport::random_bits;
using testsupport::run_codec;
using testsupport::SYNC;

namespace {

// One argument holds at most this many characters on Linux.
constexpr std::size_t LONGEST_ARGUMENT = 131071;
constexpr std::size_t FRAMECODEC_LONGEST = 65536;
constexpr std::size_t SCRAMBLECODEC_LONGEST = 2048;

using Model = model::Outcome (*)(std::string_view, std::string_view);

struct Program {
    const char* path;
    Model expected;
};

const Program FRAMECODEC = {FRAMECODEC_BIN, model::framecodec};
const Program SCRAMBLECODEC = {SCRAMBLECODEC_BIN, model::scramblecodec};
const Program STUFFCODEC = {STUFFCODEC_BIN, model::stuffcodec};
const Program CHIPCODEC = {CHIPCODEC_BIN, model::chipcodec};

// Runs `program` on `bits` in both modes and compares with the model.
void expect_as_model(const Program& program, const std::string& bits, const std::string& what)
{
    for (const char* mode : {"d", "e"}) {
        const auto run = run_codec(program.path, mode, bits);
        const auto expected = program.expected(mode, bits);
        EXPECT_EQ(run.status, expected.status) << program.path << " " << mode << ": " << what;
        EXPECT_TRUE(run.out == expected.out)
            << program.path << " " << mode << ": " << what << " (" << run.out.size() << " vs "
            << expected.out.size() << " characters)";
        EXPECT_EQ(run.err, "") << program.path << " " << mode << ": " << what;
    }
}

// Every character from 1 to 255 over and over, `length` of them.
std::string every_byte_value(std::size_t length)
{
    std::string text(length, '\0');
    for (std::size_t i = 0; i < length; ++i)
        text[i] = static_cast<char>(1 + i % 255);
    return text;
}

std::vector<std::uint8_t> random_bytes(std::mt19937& random, std::size_t count)
{
    std::vector<std::uint8_t> bytes(count);
    for (auto& byte : bytes)
        byte = static_cast<std::uint8_t>(random());
    return bytes;
}

// A position class of an input: a name and one index that stands for it.
struct Position {
    const char* name;
    std::size_t index;
};

// Puts each byte value 1 to 255 in turn at all `positions` of `base` at once:
// the classes of one list must not change how the others are read.
void expect_every_value_at(const Program& program, const std::string& base,
                           const std::vector<Position>& positions)
{
    std::string names;
    for (const Position& position : positions) {
        ASSERT_LT(position.index, base.size()) << position.name;
        names += names.empty() ? "" : ", ";
        names += position.name;
    }
    for (int value = 1; value <= 255; ++value) {
        std::string bits = base;
        for (const Position& position : positions)
            bits[position.index] = static_cast<char>(value);
        expect_as_model(program, bits, "byte value " + std::to_string(value) + " at " + names);
        if (testing::Test::HasFailure())
            return;
    }
}

TEST(stress_test, largest_inputs)
{
    std::mt19937 random(11);
    // framecodec: a frame that fills the whole input, the longest lead-in, no sync pattern.
    const std::string whole_frame =
        PREAMBLE + SYNC + bits_of(random_bytes(random, FRAMECODEC_LONGEST / 8 - 8));
    const std::size_t lead_in = FRAMECODEC_LONGEST - 64 - 8 * 12 - 5;
    const std::string frame_behind = PREAMBLE + SYNC + bits_of(random_bytes(random, 12)) + "10110";
    const struct {
        const char* name;
        const Program& program;
        std::string bits;
    } cases[] = {
        {"a frame filling the input", FRAMECODEC, whole_frame},
        {"the longest lead-in", FRAMECODEC, std::string(lead_in, '0') + frame_behind},
        {"the longest random lead-in", FRAMECODEC, random_bits(random, lead_in) + frame_behind},
        {"no sync pattern", FRAMECODEC, std::string(FRAMECODEC_LONGEST, '1')},
        {"every byte value", FRAMECODEC, every_byte_value(FRAMECODEC_LONGEST)},
        {"every byte value behind a sync pattern", FRAMECODEC,
         PREAMBLE + SYNC + every_byte_value(FRAMECODEC_LONGEST - 64)},
        {"random bits", SCRAMBLECODEC, random_bits(random, SCRAMBLECODEC_LONGEST)},
        {"every byte value", SCRAMBLECODEC, every_byte_value(SCRAMBLECODEC_LONGEST)},
        {"random bits", STUFFCODEC, random_bits(random, LONGEST_ARGUMENT)},
        {"every byte value", STUFFCODEC, every_byte_value(LONGEST_ARGUMENT)},
        {"random bits", CHIPCODEC, random_bits(random, LONGEST_ARGUMENT)},
        {"every byte value", CHIPCODEC, every_byte_value(LONGEST_ARGUMENT)},
        {"one run of zeros", CHIPCODEC, std::string(LONGEST_ARGUMENT, '0')},
        {"one run of ones", CHIPCODEC, std::string(LONGEST_ARGUMENT, '1')},
    };
    for (const auto& c : cases) {
        expect_as_model(c.program, c.bits, c.name);
    }
}

TEST(stress_test, framecodec_every_byte_value_everywhere)
{
    // Five lead-in characters, preamble, sync pattern, frame bytes 8 to 21, 5 more characters.
    std::mt19937 random(12);
    const std::string base =
        "01100" + PREAMBLE + SYNC + bits_of(random_bytes(random, 14)) + "10110";
    const std::size_t frame = 5 + 64;  // first character behind the sync pattern
    // Anything but the pattern's own character in the sync pattern hides the frame.
    expect_every_value_at(FRAMECODEC, base, {{"sync pattern, a 1", 5 + 32}});
    expect_every_value_at(FRAMECODEC, base, {{"sync pattern, last character, a 0", 5 + 63}});
    expect_every_value_at(FRAMECODEC, base,
                          {
                              {"lead-in", 2},
                              {"preamble", 5 + 9},
                              {"length byte", frame + 2},
                              {"byte 9, mask bit set", frame + 8},
                              {"byte 9, mask bit clear", frame + 8 + 3},
                              {"chained byte, first bit", frame + 16},
                              {"chained byte, last bit", frame + 23},
                              {"last scrambled byte", frame + 8 * 11 + 4},
                              {"check sequence, high byte", frame + 8 * 12 + 1},
                              {"check sequence, low byte", frame + 8 * 13 + 7},
                              {"past the last whole byte", frame + 8 * 14 + 2},
                          });
}

TEST(stress_test, scramblecodec_every_byte_value_everywhere)
{
    std::mt19937 random(13);
    // 22 bytes and a last group of 5 characters, which still makes a byte.
    const std::string base = bits_of(random_bytes(random, 22)) + "10110";
    expect_every_value_at(SCRAMBLECODEC, base,
                          {
                              {"preamble byte", 3},
                              {"sync byte", 8 * 5 + 6},
                              {"length byte", 8 * 8},
                              {"byte 9", 8 * 9 + 7},
                              {"first chained byte", 8 * 10 + 1},
                              {"chained byte", 8 * 15 + 4},
                              {"last scrambled byte", 8 * 20 + 2},
                              {"check sequence", 8 * 21 + 5},
                              {"last group of five", 8 * 22 + 4},
                          });
    // A frame of 11 bytes and three characters too few for a byte.
    const std::string short_frame = bits_of(random_bytes(random, 11)) + "101";
    expect_every_value_at(SCRAMBLECODEC, short_frame,
                          {
                              {"short frame, length byte", 8 * 8 + 5},
                              {"short frame, byte 10", 8 * 10},
                              {"dropped last characters", 8 * 11 + 1},
                          });
}

TEST(stress_test, stuffcodec_every_byte_value_everywhere)
{
    // 41 characters: read as data, five whole groups and a last one of one
    // character; read as line code, three whole groups and five characters.
    // Characters 12 to 23 stand for every data position and every line position.
    std::mt19937 random(14);
    const std::string base = random_bits(random, 3 * 12 + 5);
    std::vector<Position> positions;
    static const char* const NAMES[] = {"position 0", "position 1", "position 2",  "position 3",
                                        "position 4", "position 5", "position 6",  "position 7",
                                        "position 8", "position 9", "position 10", "position 11"};
    for (std::size_t r = 0; r < 12; ++r)
        positions.push_back({NAMES[r], 12 + r});
    positions.push_back({"last character", base.size() - 1});
    positions.push_back({"first character", 0});
    expect_every_value_at(STUFFCODEC, base, positions);
}

TEST(stress_test, chipcodec_every_byte_value_everywhere)
{
    const std::string chips = "0001100000111111000110";
    expect_every_value_at(CHIPCODEC, chips,
                          {
                              {"first character", 0},
                              {"start of a run of ones", 3},
                              {"start of a run of zeros", 5},
                              {"middle of a run", 7},
                              {"end of a run", 9},
                              {"inside a run of ones", 12},
                              {"last character, a run of its own", chips.size() - 1},
                          });
}

}  // namespace
