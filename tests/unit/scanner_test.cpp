#include "radioframe/scanner.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "bit_text.hpp"
#include "model.hpp"
#include "radioframe/convenience.hpp"
#include "radioframe/format.hpp"
#include "radioframe/frame.hpp"
#include "scan_forms.hpp"

namespace rf = radioframe;
using testsupport::bits_of;
using testsupport::PREAMBLE;
using testsupport::random_bits;
using testsupport::SYNC;

namespace {

using Bytes = std::vector<std::uint8_t>;

// The bits sent for the frame whose bytes from the length byte on are
// `body` (check sequence left out): preamble, sync pattern, whitened rest.
std::string on_air(const Bytes& body)
{
    Bytes plain(rf::built_frame_size(body.size()) < rf::FRAME_MIN_CAPACITY
                    ? rf::FRAME_MIN_CAPACITY
                    : rf::built_frame_size(body.size()));
    const std::size_t n = rf::build_plain_frame(body, plain);
    plain.resize(n);
    const std::string text = bits_of(plain);
    Bytes sent(rf::frame_capacity(text.size()));
    Bytes work(sent.size());
    const rf::EncodedFrame encoded = rf::encode_frame(text, sent, work);
    sent.resize(static_cast<std::size_t>(encoded.bytes));
    return bits_of(sent);
}

// A frame with a payload of `size` bytes: its length byte says so.
Bytes body_of(std::size_t size, std::uint8_t seed = 1)
{
    Bytes body = {static_cast<std::uint8_t>(size)};
    for (std::size_t i = 0; i < size; ++i) {
        body.push_back(static_cast<std::uint8_t>(seed * 37 + i * 11));
    }
    return body;
}

// The worked frame's payload.
const Bytes WORKED = {0x0B, 0x01, 0xA0, 0x11, 0x12, 0x34, 0x56, 0x65, 0x43, 0x21, 0x02, 0x03};

// The bits of `text` in one of the three forms: text with 'x' for some
// zeros, unpacked with 0xFF for some ones, or packed (whole bytes only).
Bytes in_form(const std::string& text, rf::BitForm form)
{
    Bytes bytes;
    switch (form) {
        case rf::BitForm::text:
            for (std::size_t i = 0; i < text.size(); ++i) {
                bytes.push_back(text[i] == '1' ? '1' : (i % 3 == 0 ? 'x' : '0'));
            }
            break;
        case rf::BitForm::unpacked:
            for (std::size_t i = 0; i < text.size(); ++i) {
                bytes.push_back(text[i] == '1' ? (i % 2 == 0 ? 0xFF : 1) : 0);
            }
            break;
        case rf::BitForm::packed:
            bytes = model::to_bytes(text);
            break;
    }
    return bytes;
}

// Every frame in `input`, given in pieces that end at `cuts` (indices into it).
std::vector<rf::FoundFrame> scan_pieces(const Bytes& input, rf::BitForm form,
                                        const std::vector<std::size_t>& cuts,
                                        rf::ScanSettings settings = {}, bool plainly = false)
{
    rf::FrameScanner scanner;
    rf::scan_use_plain_forms(scanner, plainly);
    EXPECT_TRUE(rf::scan_start(scanner, settings, form));
    std::vector<rf::FoundFrame> frames;
    rf::ScannedFrame frame;
    std::size_t from = 0;
    std::vector<std::size_t> ends = cuts;
    ends.push_back(input.size());
    for (const std::size_t end : ends) {
        rf::scan_feed(scanner, std::span<const std::uint8_t>(input).subspan(from, end - from));
        from = end;
        rf::ScanStep step;
        while ((step = rf::scan_next(scanner, frame)) == rf::ScanStep::frame) {
            frames.push_back(rf::found_frame(frame));
        }
        EXPECT_EQ(step, rf::ScanStep::need_more);
    }
    rf::scan_finish(scanner);
    rf::ScanStep step;
    while ((step = rf::scan_next(scanner, frame)) == rf::ScanStep::frame) {
        frames.push_back(rf::found_frame(frame));
    }
    EXPECT_EQ(step, rf::ScanStep::done);
    EXPECT_EQ(rf::scan_next(scanner, frame), rf::ScanStep::done);
    return frames;
}

std::vector<rf::FoundFrame> scan_text(const std::string& text, rf::ScanSettings settings = {})
{
    const Bytes input(text.begin(), text.end());
    return scan_pieces(input, rf::BitForm::text, {}, settings);
}

// The frame's received bits from its length byte on.
std::string received_body(const std::string& text, const rf::FoundFrame& frame)
{
    const std::size_t from = static_cast<std::size_t>(frame.offset) + SYNC.size();
    return text.substr(from, 8 * static_cast<std::size_t>(frame.bytes - rf::LENGTH_BYTE));
}

// Requires the found frame to be what framecodec decodes for the preamble,
// the sync pattern and the frame's received bits from its length byte on.
void expect_defining_property(const std::string& text, const rf::FoundFrame& frame)
{
    const std::string capture = PREAMBLE + SYNC + received_body(text, frame);
    Bytes plain(rf::frame_capacity(capture.size()));
    Bytes work(plain.size());
    const rf::DecodedFrame decoded = rf::decode_frame(capture, plain, work);
    ASSERT_EQ(decoded.preamble_at, 0);
    plain.resize(static_cast<std::size_t>(decoded.bytes));
    EXPECT_EQ(frame.bytes, decoded.bytes);
    EXPECT_EQ(frame.frame, plain);
    EXPECT_EQ(bits_of(frame.frame), model::framecodec("d", capture).out);
    EXPECT_EQ(frame.valid, decoded.valid);
    EXPECT_EQ(frame.check_received, decoded.check_received);
    EXPECT_EQ(frame.check_computed, decoded.check_computed);
    EXPECT_EQ(frame.length_byte, plain[rf::LENGTH_BYTE]);
    EXPECT_EQ(frame.payload, Bytes(plain.begin() + 9, plain.end() - 2));
    EXPECT_FALSE(frame.truncated);
}

std::string flipped(std::string text, std::size_t at)
{
    text[at] = text[at] == '1' ? '0' : '1';
    return text;
}

TEST(scanner_test, frames_are_what_framecodec_decodes_of_their_bits)
{
    const std::string worked = on_air(WORKED);
    struct Case {
        const char* name;
        std::string text;
        std::size_t frames;
    };
    std::mt19937 random(7);
    const std::vector<Case> cases = {
        {"the worked frame", worked, 1},
        {"behind junk, before junk", "0110111" + worked + "1101", 1},
        {"no payload", on_air(body_of(0)), 1},
        {"one byte", on_air(body_of(1)), 1},
        {"two bytes", on_air(body_of(2)), 1},
        {"three bytes", on_air(body_of(3)), 1},
        {"the longest", on_air(body_of(255)), 1},
        {"a payload bit flipped", flipped(worked, 64 + 8 * 4 + 3), 1},
        {"a check bit flipped", flipped(worked, worked.size() - 5), 1},
        {"a short frame's check flipped", flipped(on_air(body_of(1)), 64 + 8 * 2 + 1), 1},
        {"random bits behind a length byte of 20",
         PREAMBLE + SYNC + bits_of({20 ^ 0xFF}) + random_bits(random, 8 * 22 + 5), 1},
        {"three frames", on_air(body_of(5, 2)) + on_air(body_of(9, 3)) + on_air(body_of(40, 4)), 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto frames = scan_text(c.text);
        ASSERT_GE(frames.size(), c.frames);
        for (std::size_t i = 0; i < c.frames; ++i) {
            expect_defining_property(c.text, frames[i]);
        }
    }
}

TEST(scanner_test, the_worked_frame)
{
    const auto frames = scan_text("0101" + on_air(WORKED));
    ASSERT_EQ(frames.size(), 1U);
    const rf::FoundFrame& frame = frames[0];
    EXPECT_EQ(frame.offset, 36U);
    EXPECT_EQ(frame.preamble_bits, 32);
    EXPECT_EQ(frame.sync_errors, 0);
    EXPECT_EQ(frame.bytes, 22);
    EXPECT_EQ(frame.length_byte, 11);
    EXPECT_EQ(frame.payload, Bytes(WORKED.begin() + 1, WORKED.end()));
    EXPECT_EQ(frame.check_received, 0xA659);
    EXPECT_EQ(frame.check_computed, 0xA659);
    EXPECT_TRUE(frame.valid);
    EXPECT_EQ(frame.frame.back(), testsupport::REFERENCE_CHECK & 0xFF);
}

TEST(scanner_test, trailing_bits_leave_the_frame_intact)
{
    std::mt19937 random(16);
    const std::string frame = on_air(WORKED);
    for (std::size_t trailing = 0; trailing <= 12; ++trailing) {
        for (int draw = 0; draw < 20; ++draw) {
            const std::string tail = random_bits(random, trailing);
            const auto frames = scan_text(frame + tail);
            ASSERT_GE(frames.size(), 1U) << tail;
            EXPECT_TRUE(frames[0].valid) << tail;
            EXPECT_EQ(frames[0].bytes, 22) << tail;
            EXPECT_EQ(frames.size(), 1U) << tail;
        }
    }
}

TEST(scanner_test, a_lost_preamble_bit_and_repeats)
{
    const std::string frame = on_air(WORKED);
    const auto shortened = scan_text(frame.substr(1));
    ASSERT_EQ(shortened.size(), 1U);
    EXPECT_TRUE(shortened[0].valid);
    EXPECT_EQ(shortened[0].offset, 31U);
    EXPECT_EQ(shortened[0].preamble_bits, 31);

    const auto repeats = scan_text(frame + "0000" + frame + frame);
    ASSERT_EQ(repeats.size(), 3U);
    for (std::size_t i = 0; i < repeats.size(); ++i) {
        EXPECT_TRUE(repeats[i].valid);
        EXPECT_EQ(repeats[i].payload, Bytes(WORKED.begin() + 1, WORKED.end()));
    }
    EXPECT_EQ(repeats[0].offset, 32U);
    EXPECT_EQ(repeats[1].offset, 32U + 176U + 4U);
    EXPECT_EQ(repeats[2].offset, 32U + 2U * 176U + 4U);
    // The preamble of a frame right behind another is counted from the bits before it.
    EXPECT_EQ(repeats[2].preamble_bits, 32);
}

TEST(scanner_test, a_corrupt_length_byte_hides_no_frame)
{
    const std::string hidden = on_air(WORKED);
    struct Case {
        const char* name;
        std::size_t flip;  // bit of the length byte flipped in the first frame
        bool first_truncated;
    };
    const std::vector<Case> cases = {
        {"claims more than the input holds", 0, true},  // 11 + 128
        {"claims a little more", 3, false},             // 11 + 16: ends inside the hidden one
        {"claims less", 4, false},                      // 11 - 8
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string first = flipped(on_air(WORKED), 64 + c.flip);
        const std::string text = first + "0110" + hidden;
        const auto frames = scan_text(text);
        ASSERT_GE(frames.size(), 2U);
        EXPECT_FALSE(frames[0].valid);
        EXPECT_EQ(frames[0].truncated, c.first_truncated);
        EXPECT_EQ(frames[0].offset, 32U);
        const rf::FoundFrame& found = frames.back();
        EXPECT_TRUE(found.valid);
        EXPECT_EQ(found.offset, first.size() + 4 + 32);
        EXPECT_EQ(found.payload, Bytes(WORKED.begin() + 1, WORKED.end()));
        if (!c.first_truncated) {
            expect_defining_property(text, frames[0]);
        }
    }
}

TEST(scanner_test, a_truncated_frame_reports_what_was_received)
{
    const std::string frame = on_air(body_of(20));
    const auto whole = scan_text(frame);
    ASSERT_EQ(whole.size(), 1U);
    ASSERT_TRUE(whole[0].valid);
    const std::int32_t n = whole[0].bytes;  // 31
    for (std::size_t cut = 64; cut < frame.size(); cut += 3) {
        SCOPED_TRACE(cut);
        const auto frames = scan_text(frame.substr(0, cut));
        ASSERT_EQ(frames.size(), 1U);
        const rf::FoundFrame& got = frames[0];
        const auto received = static_cast<std::int32_t>(cut / 8);
        EXPECT_TRUE(got.truncated);
        EXPECT_FALSE(got.valid);
        EXPECT_FALSE(got.check_received.has_value());
        EXPECT_FALSE(got.check_computed.has_value());
        EXPECT_EQ(got.offset, 32U);
        EXPECT_EQ(got.bytes, received);
        ASSERT_EQ(got.frame.size(), static_cast<std::size_t>(received));
        if (received == 8) {
            EXPECT_FALSE(got.length_byte.has_value());
        } else {
            EXPECT_EQ(got.length_byte, 20);
        }
        // The plain bytes as far as received; the check sequence's bytes as received.
        for (std::int32_t i = 0; i < received; ++i) {
            const auto at = static_cast<std::size_t>(i);
            if (i < n - 2) {
                EXPECT_EQ(got.frame[at], whole[0].frame[at]) << i;
            } else {
                EXPECT_EQ(got.frame[at], *whole[0].check_received >> 8) << i;
            }
        }
        const std::int32_t payload = std::max(0, std::min(received, n - 2) - 9);
        EXPECT_EQ(got.payload, Bytes(whole[0].payload.begin(), whole[0].payload.begin() + payload));
    }
}

TEST(scanner_test, sync_errors_up_to_the_setting_are_accepted)
{
    const std::string frame = on_air(WORKED);
    // Bits of the sync word flipped, spread over it.
    const std::vector<std::size_t> flips = {32 + 3, 32 + 30, 32 + 17, 32 + 9};
    for (std::int32_t errors = 0; errors <= 4; ++errors) {
        std::string text = frame;
        for (std::int32_t i = 0; i < errors; ++i) {
            text = flipped(text, flips[static_cast<std::size_t>(i)]);
        }
        for (std::int32_t allowed = 0; allowed <= rf::SCAN_MAX_SYNC_ERRORS; ++allowed) {
            SCOPED_TRACE(std::to_string(errors) + " differing, " + std::to_string(allowed) +
                         " allowed");
            const auto frames = scan_text(text, {.preamble_bits = 8, .sync_errors = allowed});
            if (errors > allowed) {
                EXPECT_TRUE(frames.empty());
                continue;
            }
            ASSERT_EQ(frames.size(), 1U);
            EXPECT_EQ(frames[0].offset, 32U);
            EXPECT_EQ(frames[0].sync_errors, errors);
            EXPECT_TRUE(frames[0].valid);
            expect_defining_property(text, frames[0]);
        }
    }
}

TEST(scanner_test, a_flipped_preamble_bit_does_not_move_the_sync_word)
{
    // With the preamble bit 15 before the sync word flipped, the 32 bits from
    // 16 bits early differ from the sync word in 4 bits only; the sync word
    // itself differs in none and is the one taken.
    const std::string text = flipped(on_air(WORKED), 32 - 15);
    const auto frames = scan_text(text, {.preamble_bits = 8, .sync_errors = 4});
    ASSERT_EQ(frames.size(), 1U);
    EXPECT_EQ(frames[0].offset, 32U);
    EXPECT_EQ(frames[0].sync_errors, 0);
    EXPECT_EQ(frames[0].preamble_bits, 14);
    EXPECT_TRUE(frames[0].valid);
    // The same bits with the early alignment alone: it is found.
    const auto early = scan_text(text.substr(0, 63), {.preamble_bits = 8, .sync_errors = 4});
    ASSERT_FALSE(early.empty());
    EXPECT_EQ(early[0].offset, 16U);
    EXPECT_EQ(early[0].sync_errors, 4);
}

// The sync words turned away by `settings` in `text`.
std::uint64_t turned_away(const std::string& text, const rf::ScanSettings& settings)
{
    rf::FrameScanner scanner;
    EXPECT_TRUE(rf::scan_start(scanner, settings, rf::BitForm::text));
    rf::scan_feed(scanner,
                  std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
    rf::scan_finish(scanner);
    rf::ScannedFrame frame;
    while (rf::scan_next(scanner, frame) == rf::ScanStep::frame) {
    }
    return rf::scan_turned_away(scanner);
}

TEST(scanner_test, the_preamble_is_counted_capped_and_required)
{
    const std::string rest = SYNC + on_air(WORKED).substr(64);
    // The run as sent ends in 0; slipped by a bit, it ends in 1.
    for (const char last : {'0', '1'}) {
        const std::string alternating = testsupport::repeat(last == '0' ? "10" : "01", 20);
        for (std::size_t run = 0; run <= 40; ++run) {
            // The bit in front of the run repeats its first bit, so the run is
            // exactly `run` bits long; at the input's start nothing is in front.
            const std::string preamble = alternating.substr(40 - run);
            for (const bool at_start : {false, true}) {
                if (run == 0 && !at_start) {
                    continue;  // any bit in front is a run of one
                }
                const std::string text =
                    (at_start ? "" : std::string("0011") + preamble[0]) + preamble + rest;
                for (const std::int32_t required : {0, 1, 8, 31, 32}) {
                    SCOPED_TRACE(std::to_string(run) + " bits ending in " + last + ", " +
                                 std::to_string(required) + " required" +
                                 (at_start ? ", at the start" : ""));
                    const rf::ScanSettings settings{.preamble_bits = required, .sync_errors = 0};
                    const auto frames = scan_text(text, settings);
                    const auto counted = static_cast<std::int32_t>(std::min<std::size_t>(run, 32));
                    EXPECT_EQ(turned_away(text, settings), counted < required ? 1U : 0U);
                    if (counted < required) {
                        EXPECT_TRUE(frames.empty());
                        continue;
                    }
                    ASSERT_EQ(frames.size(), 1U);
                    EXPECT_EQ(frames[0].preamble_bits, counted);
                    EXPECT_EQ(frames[0].offset, text.size() - rest.size());
                    EXPECT_TRUE(frames[0].valid);
                }
            }
        }
    }
}

TEST(scanner_test, by_default_an_exact_sync_word_is_enough)
{
    // What a receiver's clock recovery leaves of the preamble: nothing, two
    // bits, or 33 alternating bits that end in 1.
    const std::string sent = on_air(WORKED);
    const std::string body = sent.substr(32);
    const struct {
        std::string text;
        std::uint64_t offset;
        std::int32_t preamble_bits;
    } cases[] = {
        {body, 0, 0},
        {"10" + body, 2, 2},
        {"0000" + body, 4, 1},
        {sent.substr(0, 32) + "1" + body, 33, 32},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto frames = scan_text(c.text);
        ASSERT_EQ(frames.size(), 1U);
        EXPECT_EQ(frames[0].offset, c.offset);
        EXPECT_EQ(frames[0].preamble_bits, c.preamble_bits);
        EXPECT_TRUE(frames[0].valid);
        EXPECT_EQ(turned_away(c.text, {}), 0U);
    }
}

TEST(scanner_test, sync_words_turned_away_are_counted_once_each)
{
    const std::string body = on_air(WORKED).substr(32);
    // Two sync words behind 2 preamble bits, one behind 8; with one differing
    // bit allowed, the windows that overlap a sync word count with it.
    const std::string text = "10" + body + "0000" + "10" + body + PREAMBLE.substr(24) + body;
    for (const std::int32_t errors : {0, 1, 4}) {
        SCOPED_TRACE(errors);
        const rf::ScanSettings settings{.preamble_bits = 8, .sync_errors = errors};
        EXPECT_EQ(scan_text(text, settings).size(), 1U);
        EXPECT_EQ(turned_away(text, settings), 2U);
    }
    EXPECT_EQ(turned_away(text, {.preamble_bits = 2, .sync_errors = 0}), 0U);
    // A flipped preamble bit: the 32 bits from 16 bits early match too, with
    // 4 differing bits, and are the same sync word turned away.
    const std::string early = flipped(on_air(WORKED), 32 - 15);
    for (const std::int32_t errors : {0, 4}) {
        const rf::ScanSettings settings{.preamble_bits = 32, .sync_errors = errors};
        EXPECT_TRUE(scan_text(early, settings).empty());
        EXPECT_EQ(turned_away(early, settings), 1U) << errors;
    }
}

TEST(scanner_test, after_sync_the_input_starts_at_the_length_byte)
{
    const std::string sent = on_air(WORKED);
    const std::string from_length = sent.substr(64);
    const std::string bad =
        from_length.substr(0, 40) + (from_length[40] == '1' ? "0" : "1") + from_length.substr(41);
    const rf::ScanSettings after{.preamble_bits = 0, .sync_errors = 0, .after_sync = true};
    const auto whole = scan_text(sent);
    ASSERT_EQ(whole.size(), 1U);

    // Alone, with trailing bits, and with a repeat behind it that the search finds.
    for (const std::string& tail : {std::string(), std::string("0110"), "0000" + sent}) {
        SCOPED_TRACE(tail);
        const auto frames = scan_text(from_length + tail, after);
        ASSERT_EQ(frames.size(), tail.size() > 8 ? 2U : 1U);
        EXPECT_EQ(frames[0].offset, 0U);
        EXPECT_EQ(frames[0].preamble_bits, 0);
        EXPECT_EQ(frames[0].sync_errors, 0);
        EXPECT_TRUE(frames[0].valid);
        EXPECT_EQ(frames[0].frame, whole[0].frame);
        if (frames.size() == 2) {
            EXPECT_EQ(frames[1].offset, from_length.size() + 4 + 32);
            EXPECT_EQ(frames[1].preamble_bits, 32);
            EXPECT_EQ(frames[1].frame, whole[0].frame);
        }
    }

    // A wrong length byte: the search starts again at the first bit, so the
    // frame it swallowed is still found; a wrong payload bit: BAD.
    const std::string swallowed = "1111" + from_length.substr(4, 60) + sent;
    const auto behind = scan_text(swallowed, after);
    ASSERT_EQ(behind.size(), 2U);
    EXPECT_FALSE(behind[0].valid);
    EXPECT_EQ(behind[1].offset, 64U + 32U);
    EXPECT_TRUE(behind[1].valid);
    const auto flipped = scan_text(bad, after);
    ASSERT_EQ(flipped.size(), 1U);
    EXPECT_FALSE(flipped[0].valid);
    EXPECT_FALSE(flipped[0].truncated);

    // Cut short: reported as truncated; no bits at all: nothing.
    const auto cut = scan_text(from_length.substr(0, 5), after);
    ASSERT_EQ(cut.size(), 1U);
    EXPECT_TRUE(cut[0].truncated);
    EXPECT_EQ(cut[0].bytes, 8);
    EXPECT_EQ(cut[0].length_byte, std::nullopt);
    EXPECT_EQ(scan_text(from_length.substr(0, 100), after)[0].bytes, 8 + 12);
    EXPECT_TRUE(scan_text("", after).empty());

    // Every split in every form, packed in whole bytes.
    const std::string text = from_length + "1010" + sent.substr(0, 100);
    const Bytes reference(text.begin(), text.end());
    const auto expected = scan_pieces(reference, rf::BitForm::text, {}, after);
    ASSERT_EQ(expected.size(), 2U);
    EXPECT_TRUE(expected[1].truncated);
    for (const rf::BitForm form : {rf::BitForm::text, rf::BitForm::unpacked, rf::BitForm::packed}) {
        const Bytes input = in_form(text, form);
        for (std::size_t cut_at = 0; cut_at <= input.size(); ++cut_at) {
            const auto frames = scan_pieces(input, form, {cut_at}, after);
            ASSERT_EQ(frames.size(), expected.size()) << static_cast<int>(form) << " " << cut_at;
            for (std::size_t i = 0; i < frames.size(); ++i) {
                EXPECT_EQ(frames[i].offset, expected[i].offset) << cut_at;
                EXPECT_EQ(frames[i].frame, expected[i].frame) << cut_at;
                EXPECT_EQ(frames[i].truncated, expected[i].truncated) << cut_at;
            }
        }
    }
}

TEST(scanner_test, every_split_in_every_form_gives_the_same_frames)
{
    // A valid frame, a truncated repeat, whole bytes in all.
    const std::string frame = on_air(body_of(3));
    const std::string text = "0101" + frame + "1010" + frame.substr(0, 96);
    ASSERT_EQ(text.size() % 8, 0U);
    const Bytes reference(text.begin(), text.end());
    const auto expected = scan_pieces(reference, rf::BitForm::text, {});
    ASSERT_EQ(expected.size(), 2U);
    EXPECT_TRUE(expected[0].valid);
    EXPECT_TRUE(expected[1].truncated);
    for (const rf::BitForm form : {rf::BitForm::text, rf::BitForm::unpacked, rf::BitForm::packed}) {
        const Bytes input = in_form(text, form);
        SCOPED_TRACE(static_cast<int>(form));
        for (std::size_t cut = 0; cut <= input.size(); ++cut) {
            const auto frames = scan_pieces(input, form, {cut});
            ASSERT_EQ(frames.size(), expected.size()) << cut;
            for (std::size_t i = 0; i < frames.size(); ++i) {
                EXPECT_EQ(frames[i].offset, expected[i].offset) << cut;
                EXPECT_EQ(frames[i].frame, expected[i].frame) << cut;
                EXPECT_EQ(frames[i].truncated, expected[i].truncated) << cut;
            }
        }
        // One unit at a time.
        std::vector<std::size_t> cuts;
        for (std::size_t cut = 1; cut < input.size(); ++cut) {
            cuts.push_back(cut);
        }
        const auto frames = scan_pieces(input, form, cuts);
        ASSERT_EQ(frames.size(), expected.size());
        EXPECT_EQ(frames[1].frame, expected[1].frame);
    }
}

TEST(scanner_test, offsets_count_every_piece_and_restart_with_the_scan)
{
    const std::string frame = on_air(WORKED);
    const std::string junk(1000, '0');
    const std::string text = junk + frame + junk + frame;
    const Bytes input(text.begin(), text.end());
    const auto frames = scan_pieces(input, rf::BitForm::text, {7, 500, 1100, 1101, 2000});
    ASSERT_EQ(frames.size(), 2U);
    EXPECT_EQ(frames[0].offset, 1032U);
    EXPECT_EQ(frames[1].offset, 1032U + 176U + 1000U);

    // A second scan on the same scanner counts from its own first bit.
    rf::FrameScanner scanner;
    rf::ScannedFrame found;
    for (const bool cut_short : {true, false}) {
        ASSERT_TRUE(rf::scan_start(scanner, {}, rf::BitForm::text));
        const std::string record = cut_short ? junk + frame.substr(0, 100) : "11" + frame;
        rf::scan_feed(scanner, std::span(reinterpret_cast<const std::uint8_t*>(record.data()),
                                         record.size()));
        rf::ScanStep step = rf::scan_next(scanner, found);
        if (cut_short) {
            EXPECT_EQ(step, rf::ScanStep::need_more);
            rf::scan_finish(scanner);
            step = rf::scan_next(scanner, found);
        }
        ASSERT_EQ(step, rf::ScanStep::frame);
        EXPECT_EQ(found.offset, cut_short ? 1032U : 34U);
        EXPECT_EQ(found.truncated, cut_short);
        EXPECT_EQ(found.frame.size(), static_cast<std::size_t>(found.bytes));
        rf::scan_finish(scanner);
        EXPECT_EQ(rf::scan_next(scanner, found), rf::ScanStep::done);
    }
}

TEST(scanner_test, settings_out_of_range_are_refused)
{
    const std::vector<rf::ScanSettings> refused = {
        {.preamble_bits = -1, .sync_errors = 0},
        {.preamble_bits = 33, .sync_errors = 0},
        {.preamble_bits = 8, .sync_errors = -1},
        {.preamble_bits = 8, .sync_errors = 5},
    };
    const std::string text = on_air(WORKED);
    const Bytes input(text.begin(), text.end());
    for (const rf::ScanSettings& settings : refused) {
        SCOPED_TRACE(std::to_string(settings.preamble_bits) + " " +
                     std::to_string(settings.sync_errors));
        EXPECT_FALSE(rf::scan_settings_valid(settings));
        rf::FrameScanner scanner;
        EXPECT_FALSE(rf::scan_start(scanner, settings, rf::BitForm::text));
        rf::scan_feed(scanner, input);
        rf::scan_finish(scanner);
        rf::ScannedFrame frame;
        EXPECT_EQ(rf::scan_next(scanner, frame), rf::ScanStep::done);
        EXPECT_THROW(rf::scan(input, rf::BitForm::text, settings), std::invalid_argument);
    }
    for (const rf::ScanSettings& settings :
         {rf::ScanSettings{.preamble_bits = 0, .sync_errors = 0},
          rf::ScanSettings{.preamble_bits = 32, .sync_errors = 4}}) {
        EXPECT_TRUE(rf::scan_settings_valid(settings));
        EXPECT_EQ(rf::scan(input, rf::BitForm::text, settings).size(), 1U);
    }
}

TEST(scanner_test, the_convenience_scan_copies_every_frame)
{
    const std::string frame = on_air(WORKED);
    const std::string text = frame + "0000" + frame.substr(0, 72);
    const Bytes packed = in_form(text + "0000", rf::BitForm::packed);
    const auto frames = rf::scan(packed, rf::BitForm::packed);
    ASSERT_EQ(frames.size(), 2U);
    EXPECT_TRUE(frames[0].valid);
    EXPECT_EQ(frames[0].check_received, 0xA659);
    EXPECT_EQ(frames[0].check_computed, 0xA659);
    EXPECT_EQ(frames[0].frame.size(), 22U);
    EXPECT_TRUE(frames[1].truncated);
    EXPECT_EQ(frames[1].offset, 176U + 4U + 32U);
    EXPECT_EQ(frames[1].bytes, 9);
    EXPECT_EQ(frames[1].length_byte, 11);
    EXPECT_FALSE(frames[1].check_received.has_value());
    EXPECT_TRUE(frames[1].payload.empty());
    EXPECT_EQ(frames[1].frame, Bytes(frames[0].frame.begin(), frames[0].frame.begin() + 9));
    EXPECT_TRUE(rf::scan({}, rf::BitForm::unpacked).empty());
}

TEST(scanner_test, passing_over_bytes_finds_what_counting_every_window_finds)
{
    // Frames with differing bits in their sync words behind junk that holds
    // near-copies of the sync word, and junk alone.
    std::mt19937 random(1618);
    const std::string frame = on_air(WORKED);
    for (int draw = 0; draw < 300; ++draw) {
        std::string text;
        for (int part = 0; part < 4; ++part) {
            text += random_bits(random, random() % 70);
            std::string piece = random() % 3 == 0 ? SYNC : frame;
            for (std::uint32_t flips = random() % 4; flips > 0; --flips) {
                const std::size_t at = random() % 32 + (piece.size() == SYNC.size() ? 0 : 32);
                piece = flipped(piece, at);
            }
            text += piece;
        }
        const Bytes input(text.begin(), text.end());
        for (std::int32_t allowed = 0; allowed <= rf::SCAN_MAX_SYNC_ERRORS; ++allowed) {
            const rf::ScanSettings settings{
                .preamble_bits = static_cast<std::int32_t>(random() % 12), .sync_errors = allowed};
            const std::vector<std::size_t> cuts = {random() % input.size()};
            const auto fast = scan_pieces(input, rf::BitForm::text, cuts, settings);
            const auto plain = scan_pieces(input, rf::BitForm::text, {}, settings, true);
            ASSERT_EQ(fast.size(), plain.size()) << text << " " << allowed;
            for (std::size_t i = 0; i < fast.size(); ++i) {
                EXPECT_EQ(fast[i].offset, plain[i].offset) << text << " " << allowed;
                EXPECT_EQ(fast[i].sync_errors, plain[i].sync_errors) << text << " " << allowed;
                EXPECT_EQ(fast[i].frame, plain[i].frame) << text << " " << allowed;
            }
        }
    }
}

// ---------------------------------------------------------------------------
// Frames under other formats

rf::FrameFormat format_of(std::string_view text)
{
    const rf::ParsedFormat parsed = rf::parse_format(text);
    EXPECT_TRUE(parsed.ok) << parsed.error();
    return parsed.format;
}

std::string field_bits(std::uint64_t value, unsigned bits)
{
    std::string text;
    for (unsigned i = 0; i < bits; ++i) {
        text += ((value >> (bits - 1 - i)) & 1U) != 0 ? '1' : '0';
    }
    return text;
}

// The bits sent behind the sync word of the frame whose body is `body`.
std::string body_on_air(const rf::CompiledFormat& format, const Bytes& body)
{
    Bytes sent(rf::format_frame_bytes(format.format, body.size()));
    Bytes work(rf::format_work_capacity(body.size()));
    EXPECT_EQ(rf::encode_format_body(format, body, sent, work), sent.size());
    return bits_of(sent);
}

struct FormatFrame {
    std::uint64_t offset = 0;
    std::int32_t sync_errors = 0;
    std::int32_t bytes = 0;
    std::int32_t length_byte = -1;
    std::uint32_t check_received = 0;
    bool valid = false;
    bool truncated = false;
    Bytes frame;
    bool operator==(const FormatFrame&) const = default;
};

std::vector<FormatFrame> scan_under(const std::string& bits, rf::BitForm form,
                                    const rf::ScanSettings& settings)
{
    auto scanner = std::make_unique<rf::FrameScanner>();
    EXPECT_TRUE(rf::scan_start(*scanner, settings, form));
    const Bytes input = in_form(bits, form);
    rf::scan_feed(*scanner, input);
    rf::scan_finish(*scanner);
    std::vector<FormatFrame> frames;
    rf::ScannedFrame f;
    while (rf::scan_next(*scanner, f) == rf::ScanStep::frame) {
        frames.push_back({f.offset, f.sync_errors, f.bytes, f.length_byte, f.check_received,
                          f.valid, f.truncated, Bytes(f.frame.begin(), f.frame.end())});
    }
    return frames;
}

TEST(scanner_test, a_format_with_the_defaults_frames_scans_as_the_default)
{
    // Its preamble is only what build sends: the frames are the default's.
    const std::string text = "0110" + on_air(WORKED) + on_air(body_of(40)) + "101";
    const std::vector<FormatFrame> expected = scan_under(text, rf::BitForm::text, {});
    ASSERT_EQ(expected.size(), 2U);
    EXPECT_EQ(expected[0].bytes, 22);
    for (const std::string_view name : {"default", "preamble={8}aa", "preamble={0}"}) {
        SCOPED_TRACE(std::string(name));
        auto scan_format = std::make_unique<rf::ScanFormat>();
        rf::scan_format_make(*scan_format, format_of(name));
        const rf::ScanSettings settings{.format = scan_format.get()};
        EXPECT_EQ(scan_under(text, rf::BitForm::text, settings), expected);
    }
}

TEST(scanner_test, a_long_sync_word_takes_the_best_of_those_overlapping_it)
{
    // A 64-bit sync word whose last 24 bits repeat its first: its first 40
    // bits (one of them wrong) in front of it make a sync word with one
    // differing bit 40 bits before the exact one, which is taken.
    const std::uint64_t head = 0x9C4E2B;
    const std::uint64_t middle = 0x71D5;
    const std::uint64_t sync = head << 40 | middle << 24 | head;
    auto scan_format = std::make_unique<rf::ScanFormat>();
    rf::FrameFormat format = format_of("scrambler=none,check=CRC-16/XMODEM");
    format.sync = {64, sync};
    rf::scan_format_make(*scan_format, format);
    std::string front = field_bits(sync >> 24, 40);
    front[5] = front[5] == '1' ? '0' : '1';
    const Bytes body = {0x03, 0xAB, 0xCD, 0xEF};
    const std::string bits =
        "1010" + front + field_bits(sync, 64) + body_on_air(scan_format->compiled, body) + "0";
    for (const std::int32_t errors : {1, 2}) {
        SCOPED_TRACE(errors);
        const rf::ScanSettings settings{.sync_errors = errors, .format = scan_format.get()};
        const std::vector<FormatFrame> frames = scan_under(bits, rf::BitForm::text, settings);
        ASSERT_EQ(frames.size(), 1U);
        EXPECT_EQ(frames[0].offset, 44U);
        EXPECT_EQ(frames[0].sync_errors, 0);
        EXPECT_TRUE(frames[0].valid);
    }
    // With no differing bit allowed, only the exact one qualifies anyway.
    const rf::ScanSettings exact{.format = scan_format.get()};
    ASSERT_EQ(scan_under(bits, rf::BitForm::text, exact).size(), 1U);
    EXPECT_EQ(scan_under(bits, rf::BitForm::text, exact)[0].offset, 44U);
}

TEST(scanner_test, the_largest_frames_of_any_format_are_found_whole)
{
    // 255 payload bytes behind a length byte, or a fixed 255, and a 32-bit check.
    Bytes payload;
    for (int i = 0; i < 255; ++i) {
        payload.push_back(static_cast<std::uint8_t>(i * 7 + 3));
    }
    struct Case {
        std::string_view format;
        bool length_byte;
        std::int32_t bytes;
    };
    for (const Case c : {Case{"check=CRC-32,sync={64}0123456789abcdef", true, 260},
                         Case{"check=CRC-32,length=fixed:255,sync={8}a5", false, 259},
                         Case{"check=CRC-32,length=byte+check,scrambler=none", true, 256}}) {
        SCOPED_TRACE(std::string(c.format));
        auto scan_format = std::make_unique<rf::ScanFormat>();
        const rf::FrameFormat format = format_of(c.format);
        rf::scan_format_make(*scan_format, format);
        // The length byte 255 counts the payload, or under byte+check the check sequence too.
        const std::size_t size = format.length == rf::LengthRule::byte_and_check ? 251 : 255;
        const std::size_t at = c.length_byte ? 1 : 0;
        Bytes body(at + size, 255);
        for (std::size_t i = 0; i < size; ++i) {
            body[at + i] = payload[i];
        }
        const std::string bits = "0101" + field_bits(format.sync.value, format.sync.bits) +
                                 body_on_air(scan_format->compiled, body) + "1";
        const rf::ScanSettings settings{.format = scan_format.get()};
        for (const rf::BitForm form : {rf::BitForm::text, rf::BitForm::unpacked}) {
            const std::vector<FormatFrame> frames = scan_under(bits, form, settings);
            ASSERT_EQ(frames.size(), 1U);
            EXPECT_EQ(frames[0].bytes, c.bytes);
            EXPECT_EQ(frames[0].length_byte, c.length_byte ? 255 : -1);
            EXPECT_TRUE(frames[0].valid);
            EXPECT_FALSE(frames[0].truncated);
            EXPECT_TRUE(std::equal(body.begin(), body.end(), frames[0].frame.begin()));
        }
    }
}

TEST(scanner_test, the_convenience_scan_keeps_a_wide_check_whole)
{
    auto scan_format = std::make_unique<rf::ScanFormat>();
    rf::scan_format_make(*scan_format, format_of("sync={16}d391,check=CRC-32,scrambler=none"));
    const Bytes body = {0x03, 0xA1, 0xB2, 0xC3};
    const std::string bits =
        "11" + field_bits(0xD391, 16) + body_on_air(scan_format->compiled, body);
    const std::vector<rf::FoundFrame> found =
        rf::scan(Bytes(bits.begin(), bits.end()), rf::BitForm::text, {.format = scan_format.get()});
    ASSERT_EQ(found.size(), 1U);
    // CRC-32 of 03 A1 B2 C3, as python3-crccheck computes it.
    EXPECT_EQ(found[0].check_received, 0x3FD51895U);
    EXPECT_EQ(found[0].check_computed, 0x3FD51895U);
    EXPECT_EQ(found[0].bytes, 8);
    EXPECT_TRUE(found[0].valid);
}

TEST(scanner_test, a_format_out_of_range_is_refused)
{
    auto scan_format = std::make_unique<rf::ScanFormat>();
    rf::scan_format_make(*scan_format, format_of("cc1101"));
    EXPECT_TRUE(rf::scan_settings_valid({.format = scan_format.get()}));
    scan_format->compiled.format.sync.bits = 7;
    EXPECT_FALSE(rf::scan_settings_valid({.format = scan_format.get()}));
    rf::FrameScanner scanner;
    EXPECT_FALSE(rf::scan_start(scanner, {.format = scan_format.get()}, rf::BitForm::text));
}

}  // namespace
