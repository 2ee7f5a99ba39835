// The convenience layer gives what the programs print for input they accept
// (the reference model says what that is), takes input of any length, and
// throws the library's message for text that does not parse.
#include "radioframe/convenience.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "bit_text.hpp"
#include "model.hpp"

namespace rf = radioframe;
using testsupport::bits_of;
using Bytes = std::vector<std::uint8_t>;

namespace {

Bytes concat(Bytes head, const Bytes& tail)
{
    head.insert(head.end(), tail.begin(), tail.end());
    return head;
}

std::string capture() { return testsupport::example_file("capture.bits"); }

// What the program prints, without framecodec e's final newline.
std::string printed(const model::Outcome& outcome, bool newline)
{
    EXPECT_EQ(outcome.status, 0);
    std::string out = outcome.out;
    if (newline && !out.empty()) {
        out.pop_back();
    }
    return out;
}

struct Step {
    const char* name;
    std::function<std::string(std::string_view)> convenience;
    model::Outcome (*program)(std::string_view, std::string_view);
    const char* mode;
};

const Step STEPS[] = {
    {"decode", rf::decode, model::framecodec, "d"},
    {"encode", rf::encode, model::framecodec, "e"},
    {"descramble", rf::descramble, model::scramblecodec, "d"},
    {"scramble", rf::scramble, model::scramblecodec, "e"},
    {"unstuff", rf::unstuff, model::stuffcodec, "d"},
    {"stuff", rf::stuff, model::stuffcodec, "e"},
    {"expand", rf::expand, model::chipcodec, "d"},
    {"collapse", rf::collapse, model::chipcodec, "e"},
};

TEST(convenience_test, every_step_prints_what_its_program_prints)
{
    std::mt19937 random(18);
    const std::string frame = testsupport::example_file("frame.bits");
    std::vector<std::string> inputs = {capture(), frame, "0000" + frame, "10110",
                                       std::string("1\xff") + "x01 0\xc3\xa9" + "11"};
    for (const std::size_t size : std::initializer_list<std::size_t>{4, 5, 11, 12, 13, 100, 2048})
        inputs.push_back(testsupport::random_bits(random, size));
    for (const Step& step : STEPS) {
        for (const std::string& input : inputs) {
            EXPECT_EQ(step.convenience(input),
                      printed(step.program(step.mode, input),
                              step.program == model::framecodec && *step.mode == 'e'))
                << step.name << " of " << input;
        }
    }
}

TEST(convenience_test, lengths_the_programs_refuse_are_converted)
{
    // Behind a lead-in of zeros the frame is the same, with a nibble for every four.
    const std::string lead_in(70000, '0');
    EXPECT_EQ(rf::decode(lead_in + capture()),
              testsupport::repeat("1010", 70000 / 4) + rf::decode(capture()));
    EXPECT_EQ(rf::decode("101"), "");
    EXPECT_EQ(rf::scramble("101"), "");

    // Beyond scramblecodec's 2048 characters: the model's scrambling of the bytes.
    std::mt19937 random(7);
    const std::string long_frame = testsupport::random_bits(random, 4000);
    model::Bytes expected = model::scramble(model::to_bytes(long_frame));
    expected[expected.size() - 2] = 0;
    expected[expected.size() - 1] = 0;
    EXPECT_EQ(rf::scramble(long_frame), model::to_bits(expected));
}

TEST(convenience_test, build_sends_the_plain_frame_around_the_body)
{
    for (const Bytes& body : {Bytes{}, Bytes{0x05}, testsupport::REFERENCE_PLAIN}) {
        const Bytes plain = concat(concat(testsupport::FRAME_HEAD, body), {0, 0});
        EXPECT_EQ(rf::build(body), printed(model::framecodec("e", bits_of(plain)), true))
            << body.size() << " bytes";
    }
}

TEST(convenience_test, parsing_gives_bits_or_throws_the_librarys_message)
{
    EXPECT_EQ(rf::parse_hex("0x A5\t0"), "101001010000");
    EXPECT_EQ(rf::parse_hex(""), "");
    EXPECT_EQ(rf::parse_rows(" {5}a8 "), "10101");
    const struct {
        std::string text;
        bool rows;
        std::string message;
    } errors[] = {
        {"0xZZ", false, "not a hex digit 'Z'"},
        {"{5}a8", false, "not a hex digit '{'"},
        {"5}a8", true, "a bit row starts with {N}, N its number of bits"},
        {"{}a8", true, "a bit row starts with {N}, N its number of bits"},
        {"{9}a", true, "fewer hex digits than the bit row's count"},
        {"{4}g", true, "not a hex digit 'g'"},
    };
    for (const auto& e : errors) {
        try {
            if (e.rows) {
                rf::parse_rows(e.text);
            } else {
                rf::parse_hex(e.text);
            }
            ADD_FAILURE() << e.text << " parsed";
        } catch (const std::invalid_argument& error) {
            EXPECT_EQ(error.what(), e.message) << e.text;
        }
    }
}

TEST(convenience_test, inspect_reports_the_frames_fields)
{
    const rf::InspectedFrame frame = rf::inspect(capture());
    EXPECT_EQ(frame.preamble_at, 7);
    EXPECT_EQ(frame.bytes, 22);
    EXPECT_EQ(frame.length_byte, 0x0B);
    EXPECT_EQ(frame.payload,
              Bytes(testsupport::REFERENCE_PLAIN.begin() + 1, testsupport::REFERENCE_PLAIN.end()));
    EXPECT_TRUE(frame.valid);
    EXPECT_EQ(frame.check_received, frame.check_computed);
    const Bytes plain =
        concat(concat(testsupport::FRAME_HEAD, testsupport::REFERENCE_PLAIN),
               {testsupport::REFERENCE_CHECK >> 8, testsupport::REFERENCE_CHECK & 0xFF});
    EXPECT_EQ(frame.frame, plain);
    EXPECT_EQ(bits_of(frame.frame), rf::decode(capture()).substr(4));

    // A damaged payload bit: the check fails and D0 0F stands in its place.
    std::string damaged = capture();
    damaged[7 + 8 * 12] = damaged[7 + 8 * 12] == '1' ? '0' : '1';
    const rf::InspectedFrame bad = rf::inspect(damaged);
    EXPECT_FALSE(bad.valid);
    EXPECT_NE(bad.check_received, bad.check_computed);
    ASSERT_EQ(bad.frame.size(), 22U);
    EXPECT_EQ(bad.frame[20], 0xD0);
    EXPECT_EQ(bad.frame[21], 0x0F);

    // Only the preamble and the sync pattern: no length byte, no payload.
    const rf::InspectedFrame head = rf::inspect(testsupport::PREAMBLE + testsupport::SYNC);
    EXPECT_EQ(head.bytes, 8);
    EXPECT_FALSE(head.length_byte.has_value());
    EXPECT_TRUE(head.payload.empty());

    const rf::InspectedFrame none = rf::inspect(std::string(200, '1'));
    EXPECT_EQ(none.preamble_at, -1);
    EXPECT_EQ(none.bytes, 0);
    EXPECT_TRUE(none.frame.empty() && none.payload.empty() && !none.valid);
}

}  // namespace
