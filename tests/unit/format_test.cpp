#include "radioframe/format.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "radioframe/frame.hpp"

namespace rf = radioframe;

namespace {

std::string text_of(const rf::FrameFormat& format)
{
    std::string text(rf::FORMAT_TEXT_CAPACITY, '\0');
    text.resize(rf::write_format_text(format, text));
    return text;
}

rf::FrameFormat parsed_ok(std::string_view text)
{
    const rf::ParsedFormat parsed = rf::parse_format(text);
    EXPECT_TRUE(parsed.ok) << text << ": " << parsed.error();
    return parsed.format;
}

TEST(format_test, the_default_is_todays_frame)
{
    const std::string_view text =
        "preamble={32}aaaaaaaa,sync={32}e9cae9ca,length=byte,whitening=pn9,check=CRC-16/CMS,"
        "scrambler=chain";
    EXPECT_EQ(parsed_ok("default"), rf::DEFAULT_FORMAT);
    EXPECT_EQ(parsed_ok(text), rf::DEFAULT_FORMAT);
    EXPECT_EQ(text_of(rf::DEFAULT_FORMAT), text);
    EXPECT_TRUE(rf::format_valid(rf::DEFAULT_FORMAT));
}

// Every named format reads, writes back the text it stands for, and that
// text reads back the same format.
TEST(format_test, named_formats_read_back_the_same)
{
    for (const rf::NamedFormat& named : rf::NAMED_FORMATS) {
        const rf::FrameFormat format = parsed_ok(named.name);
        EXPECT_TRUE(rf::format_valid(format)) << named.name;
        EXPECT_EQ(text_of(format), named.text) << named.name;
        EXPECT_EQ(parsed_ok(text_of(format)), format) << named.name;
    }
}

TEST(format_test, texts_and_what_they_read_as)
{
    const struct {
        std::string_view text;
        std::string_view written;  // what write_format_text makes of it
    } cases[] = {
        {"cc1101,sync={16}d391", rf::NAMED_FORMATS[2].text},
        {" sync = {16}d391 , scrambler=none,whitening=none",
         "preamble={32}aaaaaaaa,sync={16}d391,length=byte,whitening=none,check=CRC-16/CMS,"
         "scrambler=none"},
        {"check=16:1021:1d0f:ffff,check-order=low-first,length=fixed:12,preamble={0}",
         "preamble={0},sync={32}e9cae9ca,length=fixed:12,whitening=pn9,check=16:1021:1d0f:ffff,"
         "check-order=low-first,scrambler=chain"},
        // Parameters of a catalogue model are written by its name.
        {"check=16:1021:0:0:reflected,length=byte+check",
         "preamble={32}aaaaaaaa,sync={32}e9cae9ca,length=byte+check,whitening=pn9,"
         "check=CRC-16/KERMIT,scrambler=chain"},
        {"check=crc-32,sync={64}0123456789abcdef,preamble={13}aaa8",
         "preamble={13}aaa8,sync={64}0123456789abcdef,length=byte,whitening=pn9,"
         "check=CRC-32/ISO-HDLC,scrambler=chain"},
        {"check=none,whitening=pn9-ccitt,sync={9}808",
         "preamble={32}aaaaaaaa,sync={9}808,length=byte,whitening=pn9-ccitt,check=none,"
         "scrambler=chain"},
        {"check=24:5d6dcb:0x000001:ffffff",
         "preamble={32}aaaaaaaa,sync={32}e9cae9ca,length=byte,whitening=pn9,"
         "check=24:5d6dcb:000001:ffffff,scrambler=chain"},
    };
    for (const auto& c : cases) {
        const rf::FrameFormat format = parsed_ok(c.text);
        EXPECT_EQ(text_of(format), c.written) << c.text;
        EXPECT_EQ(parsed_ok(c.written), format) << c.written;
    }
    const rf::FrameFormat odd = parsed_ok("sync={9}808,preamble={13}aaa8");
    EXPECT_EQ(odd.sync.value, 0x101U);
    EXPECT_EQ(odd.preamble.value, 0x1555U);
}

TEST(format_test, bad_text_gets_a_message_naming_the_key)
{
    const struct {
        std::string_view text;
        std::string_view message;  // the whole message, or its start where it ends in '*'
    } cases[] = {
        {"sync={7}7f", "sync: 8 to 64 bits"},
        {"sync={65}00000000000000000", "sync: 8 to 64 bits"},
        {"preamble={65}aaaaaaaaaaaaaaaaa", "preamble: 0 to 64 bits"},
        {"sync={8}d391",
         "sync: {8} disagrees with its hex: 8 bits take 2 hex digits, the bits "
         "past them zero, not {8}d391"},
        {"sync={16}d3", "sync: {16} disagrees with its hex*"},
        {"preamble={3}f", "preamble: {3} disagrees with its hex*"},
        {"sync=d391", "sync: {N}HEX, N bits of hex, as sync={16}d391"},
        {"sync={16}d39g", "sync: {N}HEX*"},
        {"colour=red",
         "unknown key 'colour': the keys are preamble, sync, length, whitening, "
         "check, check-order, scrambler"},
        {"check=CRC-16/CMZ",
         "check: no model 'CRC-16/CMZ' in the catalogue; nearest: CRC-16/CMS, CRC-16/ARC, "
         "CRC-16/DNP"},
        {"check=12:80f:0:0", "check: a catalogue name, none, or W:POLY:INIT:XOROUT*"},
        {"check=16:1021:0", "check: a catalogue name, none, or W:POLY:INIT:XOROUT*"},
        {"check=16:1021:0:0:mirrored", "check: a catalogue name, none, or W:POLY:INIT:XOROUT*"},
        {"check=8:1ff:0:0", "check: POLY, INIT and XOROUT must fit in W bits"},
        {"length=fixed:0", "length: byte, byte+check or fixed:N (N payload bytes, 1 to 255)"},
        {"length=fixed:256", "length: byte*"},
        {"length=word", "length: byte*"},
        {"whitening=pn7", "whitening: pn9, pn9-ccitt or none"},
        {"check-order=middle", "check-order: high-first or low-first"},
        {"scrambler=xor", "scrambler: chain or none"},
        {"nosuch",
         "unknown format 'nosuch': a name (default, cc1101, cc1101-16, sx1231, wmbus-c, "
         "rfm12-emontx) or key=value pairs*"},
        {"sync={16}d391,cc1101", "'cc1101': key=value, or a format's name first*"},
        {"sync={16}d391,sync={16}d391", "sync: given twice"},
        {"default,", "unknown format '': *"},
        {"", "empty format: *"},
    };
    for (const auto& c : cases) {
        const rf::ParsedFormat parsed = rf::parse_format(c.text);
        EXPECT_FALSE(parsed.ok) << c.text;
        if (c.message.back() == '*') {
            const std::string_view start = c.message.substr(0, c.message.size() - 1);
            EXPECT_EQ(parsed.error().substr(0, start.size()), start) << c.text;
        } else {
            EXPECT_EQ(parsed.error(), c.message) << c.text;
        }
    }
}

std::vector<std::uint8_t> random_bytes(std::mt19937& random, std::size_t count)
{
    std::vector<std::uint8_t> bytes(count);
    for (std::uint8_t& byte : bytes) {
        byte = static_cast<std::uint8_t>(random());
    }
    return bytes;
}

// Under the default format, the bytes behind the sync word are those that
// build_frame sends, and reading them back gives the body and the verdict.
TEST(format_test, the_default_builds_todays_frames)
{
    std::mt19937 random(7);
    for (std::size_t size = 0; size <= 40; ++size) {
        std::vector<std::uint8_t> body = random_bytes(random, size);
        if (!body.empty()) {
            body[0] = static_cast<std::uint8_t>(size - 1);
        }
        std::vector<std::uint8_t> on_air(rf::built_frame_capacity(size));
        std::vector<std::uint8_t> work(on_air.size());
        const rf::EncodedFrame frame = rf::build_frame(body, on_air, work);
        const std::vector<std::uint8_t> expected(on_air.begin() + 8, on_air.begin() + frame.bytes);

        std::vector<std::uint8_t> sent(rf::format_frame_bytes(rf::DEFAULT_FORMAT, size));
        std::vector<std::uint8_t> scratch(rf::format_work_capacity(size));
        ASSERT_EQ(rf::encode_format_body(rf::DEFAULT_COMPILED, body, sent, scratch), sent.size());
        EXPECT_EQ(sent, expected) << "body of " << size;

        std::string bits(rf::format_frame_bits(rf::DEFAULT_FORMAT, size), '\0');
        ASSERT_EQ(rf::write_format_frame_bits(rf::DEFAULT_FORMAT, sent, bits), bits.size());
        std::string whole;
        for (int i = 0; i < frame.bytes; ++i) {
            for (int bit = 7; bit >= 0; --bit) {
                whole += ((on_air[static_cast<std::size_t>(i)] >> bit) & 1) != 0 ? '1' : '0';
            }
        }
        EXPECT_EQ(bits, whole) << "body of " << size;

        if (size >= 4) {  // the chain gives shorter bodies back only in part
            std::vector<std::uint8_t> plain(sent.size());
            std::vector<std::uint8_t> work2(rf::format_work_capacity(sent.size()));
            const rf::CheckedBody checked =
                rf::check_format_body(rf::DEFAULT_COMPILED, sent, plain, work2);
            EXPECT_TRUE(checked.valid) << "body of " << size;
            EXPECT_EQ(checked.bytes, sent.size());
            EXPECT_EQ(std::vector<std::uint8_t>(plain.begin(),
                                                plain.begin() + static_cast<std::ptrdiff_t>(size)),
                      body);
        }
    }
}

rf::FrameFormat random_format(std::mt19937& random)
{
    rf::FrameFormat format;
    format.preamble.bits = static_cast<std::uint8_t>(random() % 65);
    format.preamble.value =
        format.preamble.bits == 0
            ? 0
            : (std::uint64_t{random()} << 32 | random()) >> (64 - format.preamble.bits);
    format.sync.bits = static_cast<std::uint8_t>(8 + random() % 57);
    format.sync.value = (std::uint64_t{random()} << 32 | random()) >> (64 - format.sync.bits);
    format.length = static_cast<rf::LengthRule>(random() % 3);
    format.fixed_bytes =
        format.length == rf::LengthRule::fixed ? static_cast<std::uint16_t>(1 + random() % 255) : 0;
    format.whitening = static_cast<rf::Whitening>(random() % 3);
    format.has_check = random() % 5 != 0;
    if (format.has_check) {
        const auto width = static_cast<std::uint8_t>(8 * (1 + random() % 4));
        const std::uint32_t mask = rf::crc_width_mask(width);
        // An odd polynomial finds every single wrong bit.
        format.check = {width, (static_cast<std::uint32_t>(random()) & mask) | 1U,
                        static_cast<std::uint32_t>(random()) & mask,
                        static_cast<std::uint32_t>(random()) & mask, random() % 2 == 0};
    } else {
        format.check = {0, 0, 0, 0, false};
    }
    format.check_order = static_cast<rf::CheckOrder>(random() % 2);
    format.scrambler = static_cast<rf::Scrambler>(random() % 2);
    return format;
}

// Random formats: the text reads back the same; a frame built under one is
// read back whole and valid, behind it bytes that do not belong to it; one
// wrong payload bit fails its check; a frame cut short is truncated.
TEST(format_test, random_formats_build_and_read_back)
{
    std::mt19937 random(2024);
    for (int round = 0; round < 600; ++round) {
        const rf::FrameFormat format = random_format(random);
        ASSERT_TRUE(rf::format_valid(format)) << round;
        const std::string text = text_of(format);
        ASSERT_EQ(parsed_ok(text), format) << text;
        const rf::CompiledFormat compiled = rf::compile_format(format);

        const std::size_t check = rf::check_bytes(format);
        std::size_t payload =
            format.length == rf::LengthRule::fixed ? format.fixed_bytes : 4 + random() % 60;
        const bool has_length = format.length != rf::LengthRule::fixed;
        std::vector<std::uint8_t> body = random_bytes(random, payload + (has_length ? 1 : 0));
        if (format.length == rf::LengthRule::byte) {
            body[0] = static_cast<std::uint8_t>(payload);
        } else if (format.length == rf::LengthRule::byte_and_check) {
            body[0] = static_cast<std::uint8_t>(payload + check);
        }
        std::vector<std::uint8_t> sent(rf::format_frame_bytes(format, body.size()));
        std::vector<std::uint8_t> work(rf::format_work_capacity(body.size()));
        ASSERT_EQ(rf::encode_format_body(compiled, body, sent, work), sent.size());

        std::vector<std::uint8_t> received = sent;
        const std::vector<std::uint8_t> after = random_bytes(random, random() % 5);
        received.insert(received.end(), after.begin(), after.end());
        std::vector<std::uint8_t> plain(received.size());
        std::vector<std::uint8_t> scratch(rf::format_work_capacity(received.size()));
        rf::CheckedBody checked = rf::check_format_body(compiled, received, plain, scratch);
        ASSERT_TRUE(checked.valid) << text << " round " << round;
        EXPECT_FALSE(checked.truncated);
        EXPECT_EQ(checked.bytes, sent.size()) << text;
        EXPECT_EQ(checked.payload_bytes, payload) << text;
        EXPECT_EQ(checked.length_byte, has_length ? body[0] : -1) << text;
        EXPECT_EQ(checked.check_received, checked.check_computed);
        ASSERT_EQ(std::vector<std::uint8_t>(
                      plain.begin(), plain.begin() + static_cast<std::ptrdiff_t>(body.size())),
                  body)
            << text;

        if (check != 0) {
            const std::size_t bit = 8 * (has_length ? 1 : 0) + random() % (8 * payload);
            received[bit / 8] ^= static_cast<std::uint8_t>(0x80U >> (bit % 8));
            checked = rf::check_format_body(compiled, received, plain, scratch);
            EXPECT_FALSE(checked.valid) << text << " bit " << bit;
            EXPECT_EQ(checked.bytes, sent.size());
        }
        const std::span<const std::uint8_t> cut(sent.data(), sent.size() - 1);
        checked = rf::check_format_body(compiled, cut, plain, scratch);
        EXPECT_TRUE(checked.truncated) << text;
        EXPECT_FALSE(checked.valid);
    }
}

TEST(format_test, a_length_byte_counting_less_than_the_check_is_no_frame)
{
    const rf::CompiledFormat compiled =
        rf::compile_format(parsed_ok("length=byte+check,whitening=none,scrambler=none"));
    const std::vector<std::uint8_t> received = {0x01, 0x00, 0x00, 0x00};
    std::vector<std::uint8_t> plain(received.size());
    std::vector<std::uint8_t> work(rf::format_work_capacity(received.size()));
    const rf::CheckedBody checked = rf::check_format_body(compiled, received, plain, work);
    EXPECT_FALSE(checked.valid);
    EXPECT_EQ(checked.bytes, 3U);
    EXPECT_EQ(checked.payload_bytes, 0U);
    EXPECT_EQ(checked.length_byte, 1);
}

TEST(format_test, buffers_too_small_are_refused)
{
    const std::vector<std::uint8_t> body = {0x02, 0x11, 0x22};
    std::vector<std::uint8_t> sent(rf::format_frame_bytes(rf::DEFAULT_FORMAT, body.size()), 0x5A);
    std::vector<std::uint8_t> work(rf::format_work_capacity(body.size()));
    const std::span<std::uint8_t> short_sent(sent.data(), sent.size() - 1);
    EXPECT_EQ(rf::encode_format_body(rf::DEFAULT_COMPILED, body, short_sent, work), 0U);
    EXPECT_EQ(sent, std::vector<std::uint8_t>(sent.size(), 0x5A));
    const std::span<std::uint8_t> short_work(work.data(), work.size() - 1);
    EXPECT_EQ(rf::encode_format_body(rf::DEFAULT_COMPILED, body, sent, short_work), 0U);

    std::vector<std::uint8_t> plain(sent.size() - 1);
    EXPECT_TRUE(rf::check_format_body(rf::DEFAULT_COMPILED, sent, plain, work).too_small);
    std::string bits(10, '\0');
    EXPECT_EQ(rf::write_format_frame_bits(rf::DEFAULT_FORMAT, sent, bits), 0U);
    std::array<char, rf::FORMAT_TEXT_CAPACITY - 1> text{};
    EXPECT_EQ(rf::write_format_text(rf::DEFAULT_FORMAT, text), 0U);
}

}  // namespace
