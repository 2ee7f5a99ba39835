#include "radioframe/format.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "radioframe/crcmodel.hpp"
#include "radioframe/frame.hpp"
#include "radioframe/whitening.hpp"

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
         "unknown key 'colour': the keys are preamble, sync, length, length-at, whitening, "
         "check, check-order, check-from, check-over, scrambler"},
        {"cc1101,scrambler=none,length-at=7",
         "length-at: 0 to 6 bytes behind the sync word in front of the length byte"},
        {"cc1101,length-at=x", "length-at: 0 to 6*"},
        {"cc1101,length-at=2,length=fixed:8",
         "length-at: takes a length byte, length=byte or byte+check"},
        {"length-at=1", "length-at: a length byte other than the first takes scrambler=none"},
        {"check-from=255",
         "check-from: 0 to 254 bytes behind the sync word in front of the "
         "bytes the check covers"},
        {"check=none,check-from=1", "check-from: takes a check sequence, not check=none"},
        {"check-over=air,check=none", "check-over: takes a check sequence, not check=none"},
        {"length=fixed:4,check-from=4",
         "check-from: 4 leaves nothing of the fixed length's 4 bytes to cover"},
        {"check-over=after", "check-over: plain (the bytes before whitening) or air*"},
        {"check-from=1,check-from=2", "check-from: given twice"},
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
    if (format.scrambler == rf::Scrambler::chain && format.length == rf::LengthRule::fixed &&
        format.fixed_bytes < 4) {
        // The chain's own rule for frames of fewer than 4 bytes behind the
        // sync word (the default's byte 10 set to 0) does not read back.
        format.fixed_bytes = 4;
    }
    if (format.length != rf::LengthRule::fixed && format.scrambler == rf::Scrambler::none &&
        random() % 2 == 0) {
        format.length_at = static_cast<std::uint8_t>(1 + random() % 4);
    }
    if (format.has_check && random() % 3 == 0) {
        format.check_from = static_cast<std::uint8_t>(
            (1 + random() % 5) % (format.length == rf::LengthRule::fixed ? format.fixed_bytes : 6));
    }
    if (format.has_check && random() % 3 == 0) {
        format.check_over = rf::CheckOver::air;
    }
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
            format.length == rf::LengthRule::fixed ? format.fixed_bytes : 6 + random() % 60;
        const bool has_length = format.length != rf::LengthRule::fixed;
        const std::size_t front = has_length ? format.length_at + 1U : 0U;
        std::vector<std::uint8_t> body = random_bytes(random, payload + front);
        if (format.length == rf::LengthRule::byte) {
            body[format.length_at] = static_cast<std::uint8_t>(payload);
        } else if (format.length == rf::LengthRule::byte_and_check) {
            body[format.length_at] = static_cast<std::uint8_t>(payload + check);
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
        EXPECT_EQ(checked.length_byte, has_length ? body[format.length_at] : -1) << text;
        EXPECT_EQ(checked.check_received, checked.check_computed);
        ASSERT_EQ(std::vector<std::uint8_t>(
                      plain.begin(), plain.begin() + static_cast<std::ptrdiff_t>(body.size())),
                  body)
            << text;

        if (check != 0) {
            // A wrong bit where the check covers it (the bytes in front of
            // the coverage it does not).
            const std::size_t first = std::max<std::size_t>(front, format.check_from);
            const std::size_t bit = 8 * first + random() % (8 * (body.size() - first));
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

// A length byte behind others, a coverage from a later byte, a check over
// the bytes as sent: the frame held to one made here from the plain CRC
// register and the PN9 masks, byte by byte.
TEST(format_test, length_at_check_from_and_check_over_air_make_these_bytes)
{
    const struct {
        std::string_view text;
        std::size_t length_at;
        std::size_t check_from;
        bool air;
    } cases[] = {
        {"cc1101,length-at=2", 2, 0, false},
        {"cc1101,check-from=3", 0, 3, false},
        {"cc1101,check-over=air", 0, 0, true},
        {"sx1231,length-at=1,check-from=1,check-over=air,check-order=low-first", 1, 1, true},
        {"sx1231,length=byte+check,length-at=3,check-over=air", 3, 0, true},
    };
    for (const auto& c : cases) {
        const rf::FrameFormat format = parsed_ok(c.text);
        EXPECT_EQ(parsed_ok(text_of(format)), format) << c.text;
        const bool ccitt = format.whitening == rf::Whitening::pn9_ccitt;
        const bool low_first = format.check_order == rf::CheckOrder::low_first;
        const std::size_t payload = 7;
        std::vector<std::uint8_t> body = {0x31, 0x32, 0x33, 0x34, 0x35,
                                          0x36, 0x37, 0x38, 0x39, 0x3a};
        body[c.length_at] = static_cast<std::uint8_t>(
            payload + (format.length == rf::LengthRule::byte_and_check ? 2 : 0));
        body.resize(c.length_at + 1 + payload, 0x5a);
        const auto mask = [&](std::size_t i) {
            const std::uint8_t m = rf::pn9_mask(static_cast<std::int32_t>(i));
            std::uint8_t r = 0;
            for (unsigned b = 0; b < 8; ++b) {
                r = static_cast<std::uint8_t>((unsigned{r} << 1U) | ((unsigned{m} >> b) & 1U));
            }
            return ccitt ? r : m;
        };
        std::vector<std::uint8_t> aired = body;
        for (std::size_t i = 0; i < aired.size(); ++i) {
            aired[i] ^= mask(i);
        }
        const std::vector<std::uint8_t>& over = c.air ? aired : body;
        const std::uint32_t value = rf::crc_model_compute(
            format.check, std::span(over).subspan(c.check_from, over.size() - c.check_from));
        std::vector<std::uint8_t> want = aired;
        const std::size_t at = want.size();
        want.push_back(static_cast<std::uint8_t>(low_first ? value : value >> 8));
        want.push_back(static_cast<std::uint8_t>(low_first ? value >> 8 : value));
        if (!c.air) {
            want[at] ^= mask(at);
            want[at + 1] ^= mask(at + 1);
        }
        const rf::CompiledFormat compiled = rf::compile_format(format);
        std::vector<std::uint8_t> sent(rf::format_frame_bytes(format, body.size()));
        std::vector<std::uint8_t> work(rf::format_work_capacity(body.size() + 5));
        ASSERT_EQ(rf::encode_format_body(compiled, body, sent, work), sent.size()) << c.text;
        EXPECT_EQ(sent, want) << c.text;

        std::vector<std::uint8_t> received = want;
        received.insert(received.end(), {0xde, 0xad, 0xbe});
        std::vector<std::uint8_t> plain(received.size());
        rf::CheckedBody checked = rf::check_format_body(compiled, received, plain, work);
        EXPECT_TRUE(checked.valid) << c.text;
        EXPECT_EQ(checked.bytes, want.size()) << c.text;
        EXPECT_EQ(checked.payload_bytes, payload) << c.text;
        EXPECT_EQ(checked.length_byte, body[c.length_at]) << c.text;
        EXPECT_EQ(std::vector<std::uint8_t>(
                      plain.begin(), plain.begin() + static_cast<std::ptrdiff_t>(body.size())),
                  body)
            << c.text;
        // A byte in front of the coverage, not the length byte, changes
        // nothing of the check.
        if (c.check_from > 0) {
            received[c.length_at == 0 ? 1 : 0] ^= 0x10;
            EXPECT_TRUE(rf::check_format_body(compiled, received, plain, work).valid) << c.text;
        }
        // Cut inside the bytes up to the length byte: truncated.
        checked =
            rf::check_format_body(compiled, std::span(received).first(c.length_at), plain, work);
        EXPECT_TRUE(checked.truncated) << c.text;
    }
}

}  // namespace
