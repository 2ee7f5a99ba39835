/*
 * Checks the way between a capture given as bit text and the bytes of a frame, in both directions.
 * Decoding finds the preamble and sync word, gives the plain bytes and verifies the check;
 * encoding starts from a plain frame and gives the bytes to send. The caller supplies an output
 * and a work buffer, sized by a capacity function, and the returned record says how much of them
 * counts. The expected values come from a worked frame and from a separate model of the codec.
 */
#include "radioframe/frame.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "bit_text.hpp"
#include "model.hpp"

namespace rf = radioframe;
using testsupport::bits_of;
using testsupport::PREAMBLE;
using testsupport::REFERENCE_CHECK;
using testsupport::REFERENCE_PLAIN;
using testsupport::REFERENCE_SCRAMBLED;
using testsupport::SYNC;

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes concat(Bytes head, const Bytes& tail)
{
    head.insert(head.end(), tail.begin(), tail.end());
    return head;
}

// The worked frame as sent, behind 7 lead-in characters.
std::string reference_capture() { return testsupport::example_file("capture.bits"); }

struct Decoded {
    rf::DecodedFrame frame;
    Bytes plain;
    std::string text;
};

// Runs the whole decoding path: size the buffers from the capture's length, decode, write the
// text, then cut the bytes to the frame. The text buffer is one longer than the computed size, and
// the cut to the returned count leaves what the writer reports. With nothing found both results
// are empty.
Decoded decode(const std::string& capture)
{
    Decoded result;
    result.plain.resize(rf::frame_capacity(capture.size()));
    Bytes work(result.plain.size());
    result.frame = rf::decode_frame(capture, result.plain, work);
    result.text.resize(rf::decoded_text_size(result.frame) + 1);
    result.text.resize(rf::write_decoded_text(result.frame, result.plain, result.text));
    result.plain.resize(static_cast<std::size_t>(result.frame.bytes));
    return result;
}

TEST(frame_test, decodes_the_worked_frame)
{
    const Decoded decoded = decode(reference_capture());
    EXPECT_EQ(decoded.frame.preamble_at, 7);
    // Seven characters in front hold one whole nibble, 7 / 4 = 1, and the other three are dropped.
    // The text shows that nibble as 1010.
    EXPECT_EQ(decoded.frame.lead_in_nibbles, 1);
    // The size is 8 bytes of head, 12 of body and 2 of check.
    EXPECT_EQ(decoded.frame.bytes, 22);
    const std::uint16_t on_air_check = 0xA659;  // over the scrambled bytes
    EXPECT_EQ(decoded.frame.check_received, on_air_check);
    EXPECT_EQ(decoded.frame.check_computed, on_air_check);
    EXPECT_TRUE(decoded.frame.valid);
    // The decoded frame ends in this check, high byte first, while the two compared above belong
    // to the bytes on air.
    const Bytes check = {REFERENCE_CHECK >> 8, REFERENCE_CHECK & 0xFF};
    EXPECT_EQ(decoded.plain, concat(concat(testsupport::FRAME_HEAD, REFERENCE_PLAIN), check));
    EXPECT_EQ(decoded.text, "1010" + bits_of(decoded.plain));
}

TEST(frame_test, a_flipped_bit_fails_the_check_and_leaves_d0_0f)
{
    // One bit in the payload, one in the check sequence itself.
    for (const std::size_t bit : {7U + 64U + 8U * 3U + 2U, 7U + 64U + 8U * 12U + 15U}) {
        std::string capture = reference_capture();
        // The first position is 7 + 64 + 24 + 2 = 97, in the fourth byte of the body. The second
        // is 7 + 64 + 96 + 15 = 182, the last bit of the frame, which ends after 7 + 22 * 8 = 183
        // characters.
        capture[bit] = capture[bit] == '1' ? '0' : '1';
        const Decoded decoded = decode(capture);
        EXPECT_FALSE(decoded.frame.valid) << "bit " << bit;
        EXPECT_NE(decoded.frame.check_received, decoded.frame.check_computed) << "bit " << bit;
        // A failed check replaces the last two plain bytes by the marker, so the failure also
        // shows in the text.
        EXPECT_EQ(rf::read_check_sequence(decoded.plain, 22), rf::CHECK_FAILED_MARKER);
        EXPECT_EQ(decoded.text.substr(decoded.text.size() - 16), bits_of({0xD0, 0x0F}));
    }
}

TEST(frame_test, without_a_sync_pattern_nothing_is_found)
{
    // The second and third captures are each one character short of the 64 of preamble and sync,
    // at the front and at the end, so the match has to be complete.
    for (const std::string& capture :
         {std::string(200, '1'), PREAMBLE.substr(1) + SYNC, PREAMBLE + SYNC.substr(0, 31)}) {
        const Decoded decoded = decode(capture);
        EXPECT_EQ(decoded.frame.preamble_at, -1);
        EXPECT_EQ(decoded.frame.bytes, 0);
        EXPECT_FALSE(decoded.frame.valid);
        EXPECT_EQ(decoded.text, "");

        Bytes on_air(rf::frame_capacity(capture.size()));
        Bytes work(on_air.size());
        // The encoder looks for the same pattern, and without it there is no repeated last
        // character either, so the text size is 0 rather than 1.
        const rf::EncodedFrame encoded = rf::encode_frame(capture, on_air, work);
        EXPECT_EQ(encoded.preamble_at, -1);
        EXPECT_EQ(rf::encoded_text_size(encoded), 0U);
    }
}

TEST(frame_test, encoding_gives_the_scrambled_form_and_decoding_undoes_it)
{
    Bytes plain(rf::built_frame_size(REFERENCE_PLAIN.size()));
    ASSERT_EQ(rf::build_plain_frame(REFERENCE_PLAIN, plain), 22U);
    // The lead-in nibble is 0000 here but comes out as 1010 below: its count is carried over, not
    // its bits.
    const std::string frame_text = "0000" + bits_of(plain);

    Bytes on_air(rf::frame_capacity(frame_text.size()));
    Bytes work(on_air.size());
    const rf::EncodedFrame encoded = rf::encode_frame(frame_text, on_air, work);
    EXPECT_EQ(encoded.preamble_at, 4);
    EXPECT_EQ(encoded.lead_in_nibbles, 1);
    ASSERT_EQ(encoded.bytes, 22);
    // Removing the whitening from the bytes sent gives the scrambled frame.
    Bytes unwhitened(on_air.begin(), on_air.begin() + 22);
    // The masks start at byte 8, behind the head, which is sent as it is, and cover 12 bytes of
    // body and 2 of check.
    for (std::size_t i = 0; i < 14; ++i)
        unwhitened[8 + i] ^= model::whitening_masks(14)[i];
    EXPECT_EQ(Bytes(unwhitened.begin() + 8, unwhitened.begin() + 20), REFERENCE_SCRAMBLED);

    std::string text(rf::encoded_text_size(encoded) + 1, '\0');
    ASSERT_EQ(rf::write_encoded_text(encoded, on_air, text), 4U + 176U + 1U);
    EXPECT_EQ(text.substr(0, 4 + 64), "1010" + PREAMBLE + SYNC);
    EXPECT_EQ(text[180], text[179]) << "the last character is sent twice";
    EXPECT_EQ(text[181], '\0');

    // Leaving out the repeated character gives back 4 + 176 = 180 characters, a capture the
    // decoder takes as it stands.
    const Decoded decoded = decode(text.substr(0, 180));
    EXPECT_TRUE(decoded.frame.valid);
    EXPECT_EQ(decoded.frame.lead_in_nibbles, 1);
    EXPECT_EQ(Bytes(decoded.plain.begin() + 8, decoded.plain.begin() + 20), REFERENCE_PLAIN);
}

TEST(frame_test, build_plain_frame_puts_head_body_and_placeholders)
{
    const struct {
        const char* name;
        Bytes body;
    } cases[] = {{"empty body", {}}, {"one byte", {0x42}}, {"worked frame", REFERENCE_PLAIN}};
    for (const auto& c : cases) {
        // The extra byte 0x77 shows a write past the frame. For one byte of body the frame is 8 +
        // 1 + 2 = 11 bytes, and the two zeros hold the place of the check.
        Bytes frame(rf::built_frame_size(c.body.size()) + 1, 0x77);
        EXPECT_EQ(rf::build_plain_frame(c.body, frame), c.body.size() + 10) << c.name;
        EXPECT_EQ(frame, concat(concat(testsupport::FRAME_HEAD, c.body), {0, 0, 0x77})) << c.name;
    }
}

// The size is 4 characters for a nibble and 8 for a byte: 2 nibbles and 10 bytes give 8 + 80 = 88,
// and encoded text has one more. A start of -1 gives 0 for both.
TEST(frame_test, text_sizes_count_nibbles_bytes_and_the_repeated_character)
{
    const struct {
        std::int32_t start, nibbles, bytes;
        std::size_t decoded, encoded;
    } cases[] = {{-1, 0, 0, 0, 0}, {0, 0, 8, 64, 65}, {7, 1, 22, 180, 181}, {9, 2, 10, 88, 89}};
    for (const auto& c : cases) {
        const rf::DecodedFrame decoded{c.start, c.nibbles, c.bytes, 0, 0, false};
        const rf::EncodedFrame encoded{c.start, c.nibbles, c.bytes};
        EXPECT_EQ(rf::decoded_text_size(decoded), c.decoded) << "start " << c.start;
        EXPECT_EQ(rf::encoded_text_size(encoded), c.encoded) << "start " << c.start;
    }
}

TEST(frame_test, check_sequence_sits_in_the_last_two_bytes_high_first)
{
    // The buffer is one byte longer than the frame, so the place must follow from the given size
    // 11, not from the buffer's end.
    Bytes frame(12, 0);
    rf::write_check_sequence(frame, 11, 0xBEEF);
    EXPECT_EQ(frame[9], 0xBE);
    EXPECT_EQ(frame[10], 0xEF);
    EXPECT_EQ(frame[11], 0x00);
    EXPECT_EQ(rf::read_check_sequence(frame, 11), 0xBEEF);
}

TEST(frame_test, build_frame_sends_what_framecodec_makes_of_the_plain_frame)
{
    for (const std::size_t size : std::initializer_list<std::size_t>{0, 1, 2, 3, 12, 300}) {
        Bytes body(size);
        // The factor is odd, so the low byte takes 256 different values before it repeats, and a
        // swapped or missing byte shows up. The size 300 goes beyond what one byte can count.
        for (std::size_t i = 0; i < size; ++i)
            body[i] = static_cast<std::uint8_t>(0x5D * i + 7);
        const Bytes plain = concat(concat(testsupport::FRAME_HEAD, body), {0, 0});
        std::string expected = model::framecodec("e", bits_of(plain)).out;
        expected.pop_back();  // the newline

        Bytes on_air(rf::built_frame_capacity(size));
        Bytes work(on_air.size());
        const rf::EncodedFrame frame = rf::build_frame(body, on_air, work);
        EXPECT_EQ(frame.preamble_at, 0) << size;
        EXPECT_EQ(frame.lead_in_nibbles, 0) << size;
        ASSERT_EQ(frame.bytes, static_cast<std::int32_t>(plain.size())) << size;
        std::string text(rf::encoded_text_size(frame) + 1, '\0');
        text.resize(rf::write_encoded_text(frame, on_air, text));
        EXPECT_EQ(text, expected) << size;
        // After the call the work buffer holds the plain frame with its zero placeholders, apart
        // from the bytes to send.
        EXPECT_EQ(Bytes(work.begin(), work.begin() + frame.bytes), plain) << size;
    }
}

}  // namespace

// The size is n - 11, held at 0 for short frames: 22 bytes give indexes 9 to 19, which is 11
// bytes, and 8 must not wrap around to a huge size.
TEST(frame_test, payload_region_covers_bytes_nine_to_n_minus_three)
{
    std::array<std::uint8_t, 32> frame{};
    const struct {
        std::int32_t n;
        std::size_t size;
    } cases[] = {{8, 0}, {11, 0}, {12, 1}, {22, 11}, {32, 21}};
    for (const auto& c : cases) {
        const auto region = rf::payload_region(frame, c.n);
        EXPECT_EQ(region.size(), c.size) << "n = " << c.n;
        if (!region.empty()) {
            EXPECT_EQ(region.data(), frame.data() + 9) << "n = " << c.n;
        }
    }
}
