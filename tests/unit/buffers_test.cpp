// Every function that writes into a caller's buffer, given one element less
// than it asks for: the documented "too small" result, and not one element
// written, in the buffer or around it. Given exactly what it asks for, it works.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "bit_text.hpp"
#include "guarded.hpp"
#include "radioframe/bittext.hpp"
#include "radioframe/chips.hpp"
#include "radioframe/format.hpp"
#include "radioframe/frame.hpp"
#include "radioframe/hextext.hpp"
#include "radioframe/layout.hpp"
#include "radioframe/linecode.hpp"
#include "radioframe/scramble.hpp"
#include "radioframe/whitening.hpp"

namespace rf = radioframe;
using testsupport::bits_of;

namespace {

using Bytes = testsupport::GuardedBytes;
using Text = testsupport::GuardedText;

// The worked frame as sent, behind 7 lead-in characters.
std::string capture() { return testsupport::example_file("capture.bits"); }

// The worked plain frame as text, its check sequence two placeholder bytes.
std::string frame_text()
{
    std::vector<std::uint8_t> plain = testsupport::FRAME_HEAD;
    plain.insert(plain.end(), testsupport::REFERENCE_PLAIN.begin(),
                 testsupport::REFERENCE_PLAIN.end());
    plain.insert(plain.end(), {0, 0});
    return bits_of(plain);
}

const std::vector<std::uint8_t> BODY = testsupport::REFERENCE_PLAIN;

// What a call's buffers looked like afterwards.
struct Seen {
    bool too_small = false;
    bool untouched = true;
    bool guards_kept = true;
};

template <typename... Buffers>
void note(Seen& seen, const Buffers&... buffers)
{
    seen.untouched = (buffers.untouched() && ...);
    seen.guards_kept = (buffers.guards_kept() && ...);
}

using Check = std::function<Seen(std::size_t less)>;

struct Case {
    const char* name;
    Check check;
};

std::vector<Case> cases()
{
    const std::string cap = capture();
    const std::string plain_text = frame_text();
    const std::string bits = testsupport::repeat("0110", 9);  // 36 characters
    const std::string line = testsupport::repeat("011001011101", 3);
    const std::vector<std::uint8_t> bytes = {0x12, 0x34, 0x56};
    return {
        {"bitstring_to_bytes",
         [=](std::size_t less) {
             Bytes frame(rf::bytes_capacity(bits.size()) - less);
             Seen seen{rf::bitstring_to_bytes(bits, frame.span()) == 0};
             note(seen, frame);
             return seen;
         }},
        {"bytes_to_bitstring",
         [=](std::size_t less) {
             Text text(rf::bitstring_capacity(bytes.size()) - less);
             Seen seen{rf::bytes_to_bitstring(bytes, 3, text.span()) == 0};
             note(seen, text);
             return seen;
         }},
        {"decode_frame, the result buffer",
         [=](std::size_t less) {
             Bytes plain(rf::frame_capacity(cap.size()) - less);
             Bytes work(rf::frame_capacity(cap.size()));
             const rf::DecodedFrame frame = rf::decode_frame(cap, plain.span(), work.span());
             Seen seen{frame.too_small && frame.preamble_at < 0};
             note(seen, plain, work);
             return seen;
         }},
        {"decode_frame, the work buffer",
         [=](std::size_t less) {
             Bytes plain(rf::frame_capacity(cap.size()));
             Bytes work(rf::frame_capacity(cap.size()) - less);
             const rf::DecodedFrame frame = rf::decode_frame(cap, plain.span(), work.span());
             Seen seen{frame.too_small && frame.preamble_at < 0};
             note(seen, plain, work);
             return seen;
         }},
        {"encode_frame",
         [=](std::size_t less) {
             Bytes on_air(rf::frame_capacity(plain_text.size()) - less);
             Bytes work(rf::frame_capacity(plain_text.size()) - less);
             const rf::EncodedFrame frame =
                 rf::encode_frame(plain_text, on_air.span(), work.span());
             Seen seen{frame.too_small && frame.preamble_at < 0};
             note(seen, on_air, work);
             return seen;
         }},
        {"build_frame",
         [=](std::size_t less) {
             Bytes on_air(rf::built_frame_capacity(BODY.size()) - less);
             Bytes work(rf::built_frame_capacity(BODY.size()));
             const rf::EncodedFrame frame = rf::build_frame(BODY, on_air.span(), work.span());
             Seen seen{frame.too_small && frame.preamble_at < 0};
             note(seen, on_air, work);
             return seen;
         }},
        {"build_frame, an empty body",
         [=](std::size_t less) {
             Bytes on_air(rf::built_frame_capacity(0));
             Bytes work(rf::built_frame_capacity(0) - less);
             const rf::EncodedFrame frame = rf::build_frame({}, on_air.span(), work.span());
             Seen seen{frame.too_small && frame.preamble_at < 0};
             note(seen, on_air, work);
             return seen;
         }},
        {"write_decoded_text",
         [=](std::size_t less) {
             std::vector<std::uint8_t> plain(rf::frame_capacity(cap.size()));
             std::vector<std::uint8_t> work(plain.size());
             const rf::DecodedFrame frame = rf::decode_frame(cap, plain, work);
             Text text(rf::decoded_text_size(frame) + 1 - less);
             Seen seen{rf::write_decoded_text(frame, plain, text.span()) == 0};
             note(seen, text);
             return seen;
         }},
        {"write_encoded_text",
         [=](std::size_t less) {
             std::vector<std::uint8_t> on_air(rf::frame_capacity(plain_text.size()));
             std::vector<std::uint8_t> work(on_air.size());
             const rf::EncodedFrame frame = rf::encode_frame(plain_text, on_air, work);
             Text text(rf::encoded_text_size(frame) + 1 - less);
             Seen seen{rf::write_encoded_text(frame, on_air, text.span()) == 0};
             note(seen, text);
             return seen;
         }},
        {"build_plain_frame",
         [=](std::size_t less) {
             Bytes frame(rf::built_frame_size(BODY.size()) - less);
             Seen seen{rf::build_plain_frame(BODY, frame.span()) == 0};
             note(seen, frame);
             return seen;
         }},
        {"write_check_sequence",
         [=](std::size_t less) {
             Bytes frame(22 - less);
             Seen seen{!rf::write_check_sequence(frame.span(), 22, 0x1234)};
             note(seen, frame);
             return seen;
         }},
        {"descramble_payload",
         [=](std::size_t less) {
             const std::vector<std::uint8_t> raw(rf::scrambled_capacity(9), 0x5A);
             Bytes plain(rf::scrambled_capacity(9) - less);
             Seen seen{!rf::descramble_payload(raw, plain.span(), 9)};
             note(seen, plain);
             return seen;
         }},
        {"scramble_payload",
         [=](std::size_t less) {
             const std::vector<std::uint8_t> plain(rf::scrambled_capacity(30), 0x5A);
             Bytes raw(rf::scrambled_capacity(30) - less);
             Seen seen{!rf::scramble_payload(plain, raw.span(), 30)};
             note(seen, raw);
             return seen;
         }},
        {"convert_payload",
         [=](std::size_t less) {
             Bytes result(rf::payload_capacity(plain_text.size()) - less);
             Bytes work(rf::payload_capacity(plain_text.size()));
             Seen seen{rf::convert_payload(plain_text, true, result.span(), work.span()) == 0};
             note(seen, result, work);
             return seen;
         }},
        {"expand_chips",
         [=](std::size_t less) {
             Text chips(rf::expanded_capacity(bits.size()) - less);
             Seen seen{rf::expand_chips(bits, chips.span()) == 0};
             note(seen, chips);
             return seen;
         }},
        {"collapse_chips, and the run kept",
         [=](std::size_t less) {
             Text out(rf::collapsed_capacity(bits.size()) - less);
             rf::ChipRun run{true, 1};
             Seen seen{rf::collapse_chips(bits, run, out.span()) == 0 && run.zero &&
                       run.pending == 1};
             note(seen, out);
             return seen;
         }},
        {"insert_sync_bits",
         [=](std::size_t less) {
             Text out(rf::stuffed_capacity(bits.size()) - less);
             Seen seen{rf::insert_sync_bits(bits, 3, true, out.span()) == 0};
             note(seen, out);
             return seen;
         }},
        {"remove_sync_bits",
         [=](std::size_t less) {
             Text out(line.size() - less);
             Seen seen{rf::remove_sync_bits(line, 0, out.span()) == 0};
             note(seen, out);
             return seen;
         }},
        {"hex_to_bits",
         [=](std::size_t less) {
             const std::string record = "0x1f 2E";
             Text out(rf::parsed_bits_capacity(record.size()) - less);
             const rf::ParsedBits parsed = rf::hex_to_bits(record, out.span());
             Seen seen{parsed.error == rf::ParseError::buffer_too_small && parsed.size == 0};
             note(seen, out);
             return seen;
         }},
        {"row_to_bits",
         [=](std::size_t less) {
             const std::string record = "{12}abc";
             Text out(rf::parsed_bits_capacity(record.size()) - less);
             const rf::ParsedBits parsed = rf::row_to_bits(record, out.span());
             Seen seen{parsed.error == rf::ParseError::buffer_too_small && parsed.size == 0};
             note(seen, out);
             return seen;
         }},
        {"hex_to_bytes",
         [=](std::size_t less) {
             const std::string record = "0b01a011";
             Bytes out(record.size() / 2 - less);
             const rf::ParsedBytes parsed = rf::hex_to_bytes(record, out.span());
             Seen seen{parsed.error == rf::ParseError::buffer_too_small && parsed.size == 0};
             note(seen, out);
             return seen;
         }},
        {"bytes_to_hex",
         [=](std::size_t less) {
             Text out(2 * bytes.size() - less);
             Seen seen{rf::bytes_to_hex(bytes, out.span()) == 0};
             note(seen, out);
             return seen;
         }},
        {"encode_format_body, its bytes",
         [=](std::size_t less) {
             Bytes sent(rf::format_frame_bytes(rf::DEFAULT_FORMAT, BODY.size()) - less);
             Bytes work(rf::format_work_capacity(BODY.size()));
             Seen seen{
                 rf::encode_format_body(rf::DEFAULT_COMPILED, BODY, sent.span(), work.span()) == 0};
             note(seen, sent, work);
             return seen;
         }},
        {"encode_format_body, its work",
         [=](std::size_t less) {
             Bytes sent(rf::format_frame_bytes(rf::DEFAULT_FORMAT, BODY.size()));
             Bytes work(rf::format_work_capacity(BODY.size()) - less);
             Seen seen{
                 rf::encode_format_body(rf::DEFAULT_COMPILED, BODY, sent.span(), work.span()) == 0};
             note(seen, sent, work);
             return seen;
         }},
        {"check_format_body",
         [=](std::size_t less) {
             // The worked frame's bytes behind its sync word, as sent.
             std::vector<std::uint8_t> received(
                 rf::format_frame_bytes(rf::DEFAULT_FORMAT, BODY.size()));
             std::vector<std::uint8_t> scratch(rf::format_work_capacity(BODY.size()));
             rf::encode_format_body(rf::DEFAULT_COMPILED, BODY, received, scratch);
             Bytes plain(received.size() - less);
             Bytes work(rf::format_work_capacity(received.size()) - less);
             const rf::CheckedBody checked =
                 rf::check_format_body(rf::DEFAULT_COMPILED, received, plain.span(), work.span());
             Seen seen{checked.too_small};
             note(seen, plain, work);
             return seen;
         }},
        {"write_format_frame_bits",
         [=](std::size_t less) {
             Text out(rf::format_frame_bits(rf::DEFAULT_FORMAT, bytes.size()) - 8 * 2 - less);
             Seen seen{rf::write_format_frame_bits(rf::DEFAULT_FORMAT, bytes, out.span()) == 0};
             note(seen, out);
             return seen;
         }},
        {"write_format_text",
         [=](std::size_t less) {
             Text out(rf::FORMAT_TEXT_CAPACITY - less);
             Seen seen{rf::write_format_text(rf::DEFAULT_FORMAT, out.span()) == 0};
             note(seen, out);
             return seen;
         }},
    };
}

TEST(buffers_test, one_element_short_writes_nothing_and_says_so)
{
    for (const Case& c : cases()) {
        const Seen short_by_one = c.check(1);
        EXPECT_TRUE(short_by_one.too_small) << c.name;
        EXPECT_TRUE(short_by_one.untouched) << c.name;
        const Seen exact = c.check(0);
        EXPECT_FALSE(exact.too_small) << c.name << ", given what it asks for";
        EXPECT_TRUE(exact.guards_kept) << c.name << ", given what it asks for";
    }
}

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
