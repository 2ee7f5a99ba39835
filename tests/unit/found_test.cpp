/*
 * Checks how a scanned frame becomes a line of text or a JSON object, against exact strings and
 * then against a second way of writing them. Two fixed frames, one whole and one cut short, go
 * with a place and a style through small helpers that size a buffer, call the writer and cut the
 * text to the count it returns. Later tests read the key order back out of an object, add the
 * rtl433 levels and hand over a buffer one character too small. The last test feeds random frames
 * to both forms of the writers and compares the results.
 */
#include "radioframe/found.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "found_forms.hpp"

namespace rf = radioframe;

namespace {

// The frames below hold views into these bytes, not copies, so they must outlive the functions
// that return them. Index 8 holds the length 3, indexes 9 to 11 the payload and the last two bytes
// the check 1234.
const std::vector<std::uint8_t> FRAME = {0xaa, 0xaa, 0xaa, 0xaa, 0xe9, 0xca, 0xe9,
                                         0xca, 0x03, 0x61, 0x62, 0x63, 0x12, 0x34};

// A frame received whole, its check as given.
rf::ScannedFrame whole_frame(bool valid)
{
    rf::ScannedFrame frame;
    frame.offset = 32;
    frame.preamble_bits = 32;
    frame.sync_errors = 1;
    frame.bytes = static_cast<std::int32_t>(FRAME.size());
    frame.length_byte = 3;
    frame.has_check = true;
    frame.check_received = 0x1234;
    frame.check_computed = valid ? 0x1234 : 0xbeef;
    frame.valid = valid;
    frame.frame = FRAME;
    // The payload starts behind the 8 head bytes and the length byte, 8 + 1 = 9.
    frame.payload = std::span(FRAME).subspan(9, 3);
    return frame;
}

// The input ended in the sync word.
rf::ScannedFrame truncated_frame()
{
    // The length byte, the check fields and the payload keep their defaults, which the writers
    // must show as not received. The 6 bytes end halfway through the sync word.
    rf::ScannedFrame frame;
    frame.offset = 123456789;
    frame.preamble_bits = 8;
    frame.bytes = 6;
    frame.truncated = true;
    frame.frame = std::span(FRAME).first(6);
    return frame;
}

// The capacity is asked for without the style, so it must leave room for the colour codes and the
// widest check too. Cutting to the returned count drops the unused zeros; a writer that refuses
// gives an empty string.
std::string row(const rf::ScannedFrame& frame, const rf::FoundPlace& place,
                const rf::FoundStyle& style = {})
{
    std::string text(rf::found_text_capacity(frame, place), '\0');
    text.resize(rf::write_found_row(frame, place, style, text));
    return text;
}

std::string object(const rf::ScannedFrame& frame, const rf::FoundPlace& place,
                   const rf::FoundStyle& style = {})
{
    std::string text(rf::found_text_capacity(frame, place), '\0');
    text.resize(rf::write_found_json(frame, place, style, text));
    return text;
}

// The name comes twice, plain for the row and already quoted for the object. Row 0 means there is
// no row, and the null pointer means there are no levels.
const rf::FoundPlace LINE_3 = {"in.txt", "\"in.txt\"", 3, 0, nullptr};

// Short fields are filled up and long ones push the rest along: offset 32 takes eight places,
// while 123456789 takes its nine. The verdict is padded to the nine letters of "truncated", and
// the colour codes do not count, so BAD gets six spaces of padding and the gap of two. The style's
// first number is the check's size in bytes: 4 gives eight dashes, 0 a single one.
TEST(found_test, a_row_pads_its_place_and_fields_and_dashes_what_was_not_received)
{
    const struct {
        const char* name;
        rf::ScannedFrame frame;
        rf::FoundPlace place;
        rf::FoundStyle style;
        std::string expected;
    } cases[] = {
        {"a whole frame",
         whole_frame(true),
         LINE_3,
         {},
         "in.txt:3     at 32        preamble 32  sync errors 1   14 bytes  length 03  check 1234 "
         "computed 1234  ok         payload 616263"},
        {"a bad one, coloured, at a row",
         whole_frame(false),
         {"-", "\"-\"", 12, 2, nullptr},
         {2, true},
         "-:12:2     at 32        preamble 32  sync errors 1   14 bytes  length 03  check 1234 "
         "computed beef  \x1b[1;31mBAD\x1b[0m        payload 616263"},
        {"truncated, in a stream, a check of 4 bytes",
         truncated_frame(),
         {"s", "\"s\"", 0, 0, nullptr},
         {4, false},
         "s  at 123456789  preamble 8   sync errors 0    6 bytes  length --  check -------- "
         "computed --------  truncated  payload -"},
        {"no check at all",
         truncated_frame(),
         {"s", "\"s\"", 0, 0, nullptr},
         {0, false},
         "s  at 123456789  preamble 8   sync errors 0    6 bytes  length --  check - computed -  "
         "truncated  payload -"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(row(c.frame, c.place, c.style), c.expected) << c.name;
    }
}

TEST(found_test, an_object_has_every_key_and_null_for_what_was_not_received)
{
    EXPECT_EQ(object(whole_frame(true), LINE_3),
              "{\"file\":\"in.txt\",\"line\":3,\"offset\":32,\"preamble_bits\":32,"
              "\"sync_errors\":1,\"bytes\":14,\"length_byte\":3,\"payload\":\"616263\","
              "\"check_received\":\"1234\",\"check_computed\":\"1234\",\"valid\":true,"
              "\"truncated\":false,\"frame\":\"aaaaaaaae9cae9ca036162631234\"}");
    EXPECT_EQ(object(truncated_frame(), {"s", "\"s\"", 0, 4, nullptr}),
              "{\"file\":\"s\",\"line\":null,\"row\":4,\"offset\":123456789,\"preamble_bits\":8,"
              "\"sync_errors\":0,\"bytes\":6,\"length_byte\":null,\"payload\":\"\","
              "\"check_received\":null,\"check_computed\":null,\"valid\":false,"
              "\"truncated\":true,\"frame\":\"aaaaaaaae9ca\"}");
}

// Callers that give a found frame in their own terms name its members by
// the key list; the writer must write exactly those, in that order.
TEST(found_test, the_object_writes_the_key_list_in_its_order)
{
    // Line and row are both nonzero, so that the optional row key is written and the list is
    // complete.
    const std::string text = object(whole_frame(true), {"s", "\"s\"", 2, 4, nullptr});
    std::vector<std::string> keys;
    // A quote followed by a colon closes a key, since string values here are followed by a comma
    // or brace. The search back from just before that quote finds the opening one; the step
    // forward keeps the next search from finding the same key again.
    for (std::size_t at = 0; (at = text.find("\":", at)) != std::string::npos; ++at) {
        const std::size_t start = text.rfind('"', at - 1) + 1;
        keys.emplace_back(text.substr(start, at - start));
    }
    // The loop below indexes the keys up to this count, so a shorter list has to stop the test
    // here.
    ASSERT_EQ(keys.size(), rf::FOUND_KEYS);
    for (std::size_t i = 0; i < rf::FOUND_KEYS; ++i) {
        EXPECT_EQ(keys[i], rf::FOUND_JSON_KEYS[i]) << i;
        EXPECT_EQ(rf::found_json_key(static_cast<rf::FoundKey>(i)), rf::FOUND_JSON_KEYS[i]);
    }
    EXPECT_EQ(rf::found_json_key(rf::FoundKey::frame), "frame");
}

TEST(found_test, rtl433_levels_follow_as_numbers_or_strings_escaped_for_json)
{
    std::array<rf::Rtl433Value, rf::RTL433_LEVELS> levels{};
    levels[static_cast<std::size_t>(rf::Rtl433Level::time)] = {"@0.5s", true, true};
    // The text holds a valid unicode escape, which is kept, a backslash before q, which is
    // doubled, a quote, which is escaped, and a control byte, which becomes a unicode escape. The
    // row shows the same text unchanged but for a question mark in place of the control byte.
    levels[static_cast<std::size_t>(rf::Rtl433Level::mod)] = {"F\\u0053K\\q\"\x01", true, true};
    levels[static_cast<std::size_t>(rf::Rtl433Level::rssi)] = {"-4.4e1", false, true};
    // It is marked as not being a string, like the level above, but 12x is no JSON number, so the
    // object has to quote it. Levels left zeroed appear in neither form.
    levels[static_cast<std::size_t>(rf::Rtl433Level::snr)] = {"12x", false, true};
    const rf::FoundPlace place = {"r", "\"r\"", 1, 1, &levels};
    const std::string text = object(truncated_frame(), place);
    EXPECT_EQ(text.substr(text.find("\"frame\"")),
              "\"frame\":\"aaaaaaaae9ca\",\"time\":\"@0.5s\",\"mod\":\"F\\u0053K\\\\q\\\"\\u0001\","
              "\"rssi\":-4.4e1,\"snr\":\"12x\"}");
    const std::string shown = row(truncated_frame(), place);
    EXPECT_EQ(shown.substr(shown.find("payload")),
              "payload -  time @0.5s  mod F\\u0053K\\q\"?  rssi -4.4e1  snr 12x");
}

TEST(found_test, a_buffer_too_small_gets_0_and_nothing_written)
{
    const rf::ScannedFrame frame = whole_frame(true);
    // The writers refuse by the capacity, not by the length of the finished text: the row is far
    // shorter than the object and would fit here, yet it gets 0 as well. The x filling shows up
    // even a partial write.
    std::string text(rf::found_text_capacity(frame, LINE_3) - 1, 'x');
    EXPECT_EQ(rf::write_found_row(frame, LINE_3, {}, text), 0U);
    EXPECT_EQ(rf::write_found_json(frame, LINE_3, {}, text), 0U);
    EXPECT_EQ(text, std::string(text.size(), 'x'));
}

// The table form writes what the plain form writes, for frames with fields
// of every size: numbers of 1 to 20 digits, every byte value, every check width.
TEST(found_test, the_table_form_writes_what_the_plain_form_writes)
{
    // The fixed seed makes a failing round come out the same on the next run.
    std::mt19937_64 random(26);
    std::vector<std::uint8_t> bytes(rf::SCAN_MAX_FRAME_BYTES);
    std::array<rf::Rtl433Value, rf::RTL433_LEVELS> levels{};
    levels[static_cast<std::size_t>(rf::Rtl433Level::rssi)] = {"-12.5", false, true};
    const std::uint64_t extremes[] = {
        0, 9, 10, 99, 100, 12345678, 123456789, std::numeric_limits<std::uint64_t>::max()};
    for (int round = 0; round < 2000; ++round) {
        for (std::uint8_t& byte : bytes) {
            byte = static_cast<std::uint8_t>(random());
        }
        // A number of any size: a random value cut to a random number of bits, or an extreme.
        const auto any_number = [&] {
            // The shift is 0 to 63, so 1 to 64 bits remain; a shift of 60, for example, leaves 0
            // to 15. Without it nearly all values would have 19 or 20 digits.
            const std::uint64_t value = random() >> (random() % 64);
            return round % 7 == 0 ? extremes[random() % std::size(extremes)] : value;
        };
        rf::ScannedFrame frame;
        frame.offset = any_number();
        frame.preamble_bits = static_cast<std::int32_t>(random() % 33);
        frame.sync_errors = static_cast<std::int32_t>(random() % 5);
        const std::size_t size = random() % bytes.size();
        frame.bytes = static_cast<std::int32_t>(size);
        // The range is -1 to 255: a byte's values and one below them for a length that was not
        // received.
        frame.length_byte = static_cast<std::int32_t>(random() % 257) - 1;
        frame.has_check = random() % 2 == 0;
        frame.check_received = static_cast<std::uint32_t>(random());
        frame.check_computed = static_cast<std::uint32_t>(random());
        frame.valid = random() % 2 == 0;
        frame.truncated = random() % 3 == 0;
        frame.frame = std::span(bytes).first(size);
        // The payload may be empty or as long as the frame, but does not reach past it.
        frame.payload = std::span(bytes).first(random() % (size + 1));
        const rf::FoundPlace place = {"f", "\"f\"", static_cast<std::size_t>(any_number()),
                                      static_cast<std::size_t>(any_number() % 1000),
                                      round % 2 == 0 ? &levels : nullptr};
        const rf::FoundStyle style = {static_cast<std::size_t>(random() % 5), random() % 2 == 0};
        std::string plain(rf::found_text_capacity(frame, place), '\0');
        std::string tables(plain.size(), '\0');
        plain.resize(rf::forms::found_row(frame, place, style, plain, false));
        tables.resize(rf::forms::found_row(frame, place, style, tables, true));
        ASSERT_EQ(tables, plain) << "row, round " << round;
        // Both strings were cut to the row's length, so they must grow back to the capacity before
        // the object is written, or the writers would refuse and two empty strings would compare
        // equal.
        plain.resize(rf::found_text_capacity(frame, place));
        tables.resize(plain.size());
        plain.resize(rf::forms::found_json(frame, place, style, plain, false));
        tables.resize(rf::forms::found_json(frame, place, style, tables, true));
        ASSERT_EQ(tables, plain) << "object, round " << round;
    }
}

}  // namespace
