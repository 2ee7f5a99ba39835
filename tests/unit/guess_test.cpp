// The format search: captures of random formats, made here bit by bit, and
// what the search must find in them; every answer held to a verifier of
// this test's own, not to the library's.
#include "radioframe/guess.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "radioframe/crcmodel.hpp"
#include "radioframe/whitening.hpp"

namespace rf = radioframe;

namespace {

// A format as the generator makes its frames.
struct Made {
    std::string sync;  // bit text
    rf::GuessWhitening whitening = rf::GuessWhitening::none;
    rf::GuessLength length = rf::GuessLength::byte;
    int fixed_bytes = 0;
    rf::CrcModel check;
    bool low_first = false;
    int check_from = 0;
    int length_at = 0;  // bytes in front of the length byte
    bool air = false;   // the check over the whitened bytes, sent as computed
};

std::uint8_t reversed(std::uint8_t b)
{
    std::uint8_t out = 0;
    for (int i = 0; i < 8; ++i) {
        out = static_cast<std::uint8_t>((out << 1) | ((b >> i) & 1));
    }
    return out;
}

std::uint8_t mask(rf::GuessWhitening whitening, std::size_t i)
{
    const std::uint8_t m = rf::pn9_mask(static_cast<std::int32_t>(i));
    return whitening == rf::GuessWhitening::none  ? 0
           : whitening == rf::GuessWhitening::pn9 ? m
                                                  : reversed(m);
}

std::string bits_of(const std::vector<std::uint8_t>& bytes)
{
    std::string out;
    for (const std::uint8_t b : bytes) {
        for (int i = 7; i >= 0; --i) {
            out += ((b >> i) & 1) != 0 ? '1' : '0';
        }
    }
    return out;
}

std::string random_bits(std::mt19937& random, std::size_t n)
{
    std::string out;
    for (std::size_t i = 0; i < n; ++i) {
        out += (random() & 1U) != 0 ? '1' : '0';
    }
    return out;
}

// The bytes behind the sync word of a frame of `payload`, check sequence
// included, before whitening.
std::vector<std::uint8_t> body_of(const Made& made, const std::vector<std::uint8_t>& payload)
{
    const std::size_t w = made.check.width / 8U;
    std::vector<std::uint8_t> body;
    std::vector<std::uint8_t> rest = payload;
    if (made.length != rf::GuessLength::fixed) {
        // The bytes in front of the length byte are the payload's first.
        const auto front = static_cast<std::ptrdiff_t>(made.length_at);
        body.assign(rest.begin(), rest.begin() + front);
        rest.erase(rest.begin(), rest.begin() + front);
        const std::size_t length = rest.size() + (made.length == rf::GuessLength::byte ? 0 : w);
        body.push_back(static_cast<std::uint8_t>(length));
    }
    body.insert(body.end(), rest.begin(), rest.end());
    std::vector<std::uint8_t> over = body;
    for (std::size_t i = 0; made.air && i < over.size(); ++i) {
        over[i] ^= mask(made.whitening, i);
    }
    const auto from = static_cast<std::size_t>(made.check_from);
    const std::uint32_t check =
        rf::crc_model_compute(made.check, std::span(over).subspan(from, over.size() - from));
    for (std::size_t i = 0; i < w; ++i) {
        const std::size_t shift = made.low_first ? 8 * i : 8 * (w - 1 - i);
        // Sent as computed over the whitened bytes: undone by the whitening below.
        const std::uint8_t unwhite = made.air ? mask(made.whitening, body.size()) : 0;
        body.push_back(static_cast<std::uint8_t>((check >> shift) ^ unwhite));
    }
    return body;
}

// A capture: lead-in, the alternating preamble ending in 0, the sync word,
// the whitened frame, trailing bits.
std::string capture_of(const Made& made, const std::vector<std::uint8_t>& payload,
                       std::mt19937& random, bool after_sync = false)
{
    std::vector<std::uint8_t> body = body_of(made, payload);
    for (std::size_t i = 0; i < body.size(); ++i) {
        body[i] ^= mask(made.whitening, i);
    }
    std::string out;
    if (!after_sync) {
        out += random_bits(random, random() % 40);
        const std::size_t preamble = 16 + 2 * (random() % 16);
        for (std::size_t i = 0; i < preamble; ++i) {
            out += i % 2 == 0 ? '1' : '0';
        }
        out += made.sync;
    }
    out += bits_of(body);
    out += random_bits(random, random() % 24);
    return out;
}

// This test's own verifier: the sync word behind "10", the whitening
// removed, the length rule, the check.
bool explains(const rf::GuessedFormat& f, const std::string& capture, bool after_sync)
{
    std::string sync;
    for (int b = f.sync_bits - 1; b >= 0; --b) {
        sync += ((f.sync >> b) & 1U) != 0 ? '1' : '0';
    }
    std::size_t at = 0;
    if (!after_sync) {
        // Behind alternating bits ending in 0, as many as the format saw (up to 8).
        const auto wanted = static_cast<std::size_t>(std::clamp(f.preamble_bits, 1, 8));
        const std::string before = std::string("01010101").substr(8 - wanted) == ""
                                       ? std::string()
                                       : std::string("10101010").substr(8 - wanted);
        at = capture.find(before + sync);
        if (at == std::string::npos) {
            return false;
        }
        at += before.size() + sync.size();
    }
    std::vector<std::uint8_t> body;
    std::vector<std::uint8_t> raw;
    for (std::size_t i = 0; at + 8 * i + 8 <= capture.size(); ++i) {
        std::uint8_t b = 0;
        for (std::size_t k = 0; k < 8; ++k) {
            b = static_cast<std::uint8_t>((b << 1) | (capture[at + 8 * i + k] == '1' ? 1 : 0));
        }
        raw.push_back(b);
        body.push_back(static_cast<std::uint8_t>(b ^ mask(f.whitening, i)));
    }
    const std::size_t w = f.check.width / 8U;
    const auto length_at = static_cast<std::size_t>(f.length_at);
    std::size_t end = 0;
    if (f.length == rf::GuessLength::fixed) {
        end = static_cast<std::size_t>(f.fixed_bytes);
    } else {
        if (body.size() <= length_at) {
            return false;
        }
        end = length_at + 1 + body[length_at];
        if (f.length == rf::GuessLength::byte_check) {
            if (body[length_at] < w) {
                return false;
            }
            end -= w;
        }
    }
    const auto from = static_cast<std::size_t>(f.check_from);
    if (end + w > body.size() || end <= from) {
        return false;
    }
    // Over the bytes as sent, the check sent as computed; or both before whitening.
    const std::vector<std::uint8_t>& over = f.check_over_air ? raw : body;
    std::uint32_t stored = 0;
    for (std::size_t i = 0; i < w; ++i) {
        const std::uint8_t b = f.check_low_first ? over[end + w - 1 - i] : over[end + i];
        stored = (stored << 8) | b;
    }
    return rf::crc_model_compute(f.check, std::span(over).subspan(from, end - from)) == stored;
}

rf::GuessResult run_guess(const std::vector<std::string>& captures, bool after_sync = false)
{
    const std::vector<std::string_view> views(captures.begin(), captures.end());
    const auto ws = std::make_unique<rf::GuessWorkspace>();
    return rf::guess_format(views, {after_sync}, *ws);
}

// A random format of `width` bits, its sync word breaking the preamble
// with two equal bits.
Made random_format(std::mt19937& random, unsigned width, rf::GuessLength length)
{
    Made made;
    const std::size_t sync_bits = 8 + random() % 57;
    const char first = (random() & 1U) != 0 ? '1' : '0';
    made.sync = std::string(2, first) + random_bits(random, sync_bits - 2);
    made.whitening = static_cast<rf::GuessWhitening>(random() % 3);
    made.length = length;
    made.fixed_bytes = 4 + static_cast<int>(random() % 20);
    const std::uint32_t all = width == 32 ? 0xFFFFFFFFU : (1U << width) - 1U;
    made.check = {static_cast<std::uint8_t>(width),
                  (static_cast<std::uint32_t>(random()) & all) | 1U,
                  static_cast<std::uint32_t>(random()) & all,
                  static_cast<std::uint32_t>(random()) & all, (random() & 1U) != 0};
    made.low_first = width > 8 && (random() & 1U) != 0;
    made.check_from = random() % 4 == 0 ? 1 + static_cast<int>(random() % 3) : 0;
    made.length_at = length != rf::GuessLength::fixed && random() % 4 == 0
                         ? 1 + static_cast<int>(random() % rf::GUESS_MAX_LENGTH_AT)
                         : 0;
    made.air = made.whitening != rf::GuessWhitening::none && random() % 3 == 0;
    return made;
}

std::vector<std::uint8_t> random_payload(std::mt19937& random, std::size_t n)
{
    std::vector<std::uint8_t> payload(n);
    for (std::uint8_t& b : payload) {
        b = static_cast<std::uint8_t>(random());
    }
    return payload;
}

// 12 captures of payloads of three lengths, or of the fixed length.
std::vector<std::string> captures_of(const Made& made, std::mt19937& random, std::size_t count = 12,
                                     bool after_sync = false)
{
    const std::size_t lengths[3] = {4 + random() % 8, 12 + random() % 8, 20 + random() % 8};
    std::vector<std::string> captures;
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t n = made.length == rf::GuessLength::fixed
                                  ? static_cast<std::size_t>(made.fixed_bytes)
                                  : lengths[i % 3];
        captures.push_back(capture_of(made, random_payload(random, n), random, after_sync));
    }
    return captures;
}

bool same_shape(const rf::GuessedFormat& f, const Made& made)
{
    return f.whitening == made.whitening && f.length == made.length &&
           (made.length != rf::GuessLength::fixed || f.fixed_bytes == made.fixed_bytes) &&
           f.check.width == made.check.width && f.check.poly == made.check.poly &&
           f.check.reflected == made.check.reflected &&
           (made.check.width == 8 || f.check_low_first == made.low_first) &&
           f.check_over_air == made.air && f.length_at == made.length_at;
}

std::string describe(const rf::GuessResult& result, const Made& made)
{
    char line[200];
    std::snprintf(line, sizeof line,
                  "made: wh %d len %d at %d w %d poly %x init %x xorout %x refl %d low %d from %d "
                  "air %d\n",
                  static_cast<int>(made.whitening), static_cast<int>(made.length), made.length_at,
                  made.check.width, made.check.poly, made.check.init, made.check.xorout,
                  made.check.reflected, made.low_first, made.check_from, made.air);
    std::string out = line;
    for (std::size_t i = 0; i < result.count; ++i) {
        const rf::GuessedFormat& f = result.formats[i];
        std::snprintf(line, sizeof line,
                      "found: sync %d wh %d len %d at %d w %d poly %x init %x xorout %x refl %d "
                      "low %d from %d air %d n %u\n",
                      f.sync_bits, static_cast<int>(f.whitening), static_cast<int>(f.length),
                      f.length_at, f.check.width, f.check.poly, f.check.init, f.check.xorout,
                      f.check.reflected, f.check_low_first, f.check_from, f.check_over_air,
                      f.explained);
        out += line;
    }
    return out;
}

// Whether the check of `f` gives what the made one gives, over messages
// of every length from 0 to 40 bytes: init and final XOR may differ where
// they give the same values.
bool same_function(const rf::GuessedFormat& f, const Made& made, std::mt19937& random)
{
    for (std::size_t n = 0; n <= 40; ++n) {
        const std::vector<std::uint8_t> data = random_payload(random, n + 3);
        const auto made_from = static_cast<std::size_t>(made.check_from);
        const auto f_from = static_cast<std::size_t>(f.check_from);
        if (rf::crc_model_compute(f.check, std::span(data).subspan(f_from)) !=
            rf::crc_model_compute(made.check, std::span(data).subspan(made_from))) {
            return false;
        }
    }
    return true;
}

// With a length byte and frames of three lengths, the search finds the
// very format: every part settled, every capture explained.
TEST(guess_test, finds_random_formats_with_a_length_byte)
{
    std::mt19937 random(2026);
    int unsettled = 0;
    for (int round = 0; round < 48; ++round) {
        const unsigned width = 8U * (1U + static_cast<unsigned>(round % 4));
        const rf::GuessLength rule =
            round % 8 < 4 ? rf::GuessLength::byte : rf::GuessLength::byte_check;
        const Made made = random_format(random, width, rule);
        const std::vector<std::string> captures = captures_of(made, random);
        const rf::GuessResult result = run_guess(captures);
        SCOPED_TRACE("round " + std::to_string(round) + " width " + std::to_string(width));
        ASSERT_EQ(result.status, rf::GuessStatus::found);
        const rf::GuessedFormat& f = result.formats[0];
        EXPECT_EQ(f.explained, captures.size());
        for (const std::string& c : captures) {
            EXPECT_TRUE(explains(f, c, false));
        }
        // A check over the whitened bytes shows the whitening only through
        // the length byte, whose mask both PN9 orders share as the first
        // byte: then both are listed, and the whitening left open.
        const bool orders_alike =
            made.air && made.length_at == 0 && made.whitening != rf::GuessWhitening::none;
        const unsigned alike = orders_alike ? rf::GUESS_OPEN_WHITENING : 0U;
        EXPECT_EQ(result.count, orders_alike ? 2U : 1U) << describe(result, made);
        bool listed = false;
        for (std::uint32_t i = 0; i < result.count; ++i) {
            listed = listed || same_shape(result.formats[i], made);
        }
        EXPECT_TRUE(listed) << describe(result, made);
        // Three lengths settle init apart from the final XOR, unless the
        // polynomial shares a factor with every difference of them; then
        // the answer says so.
        if (f.init_settled) {
            EXPECT_TRUE(same_function(f, made, random));
            EXPECT_EQ(result.open, alike);
        } else {
            EXPECT_EQ(result.open, rf::GUESS_OPEN_INIT | alike);
            ++unsettled;
        }
        // The sync word found ends where the made one ends.
        std::string sync;
        for (int b = f.sync_bits - 1; b >= 0; --b) {
            sync += ((f.sync >> b) & 1U) != 0 ? '1' : '0';
        }
        const std::string before = "1010101010" + made.sync;
        EXPECT_EQ(before.substr(before.size() - sync.size()), sync);
    }
    EXPECT_LE(unsettled, 4);
}

}  // namespace

namespace {

// Frames of one fixed length cannot separate init from the final XOR, nor
// show the whitening through the check: the answer explains every capture,
// says what is open, and lists the made format's shape among the others.
TEST(guess_test, lists_every_shape_that_explains_fixed_length_frames)
{
    std::mt19937 random(24);
    for (int round = 0; round < 4; ++round) {
        const unsigned width = 8U * (1U + static_cast<unsigned>(round % 4));
        Made made = random_format(random, width, rf::GuessLength::fixed);
        made.check_from = 0;
        const std::vector<std::string> captures = captures_of(made, random);
        const rf::GuessResult result = run_guess(captures);
        SCOPED_TRACE("round " + std::to_string(round));
        ASSERT_EQ(result.status, rf::GuessStatus::found);
        EXPECT_EQ(result.formats[0].explained, captures.size());
        EXPECT_NE(result.open & rf::GUESS_OPEN_INIT, 0U);
        bool listed = false;
        for (std::uint32_t i = 0; i < result.count; ++i) {
            const rf::GuessedFormat& f = result.formats[i];
            for (const std::string& c : captures) {
                EXPECT_TRUE(explains(f, c, false)) << describe(result, made);
            }
            listed = listed || same_shape(f, made);
        }
        EXPECT_TRUE(listed || result.more) << describe(result, made);
    }
}

// Captures that start behind the sync word, a corrupt frame among good
// ones, and the names of catalogue models.
TEST(guess_test, after_sync_a_corrupt_frame_and_catalogue_names)
{
    std::mt19937 random(7);
    Made made = random_format(random, 16, rf::GuessLength::byte);
    made.check = {16, 0x1021, 0x1D0F, 0x0000, false};  // CRC-16/SPI-FUJITSU
    made.check_from = 0;
    std::vector<std::string> captures = captures_of(made, random, 9, true);
    rf::GuessResult result = run_guess(captures, true);
    ASSERT_EQ(result.status, rf::GuessStatus::found);
    EXPECT_EQ(result.formats[0].sync_bits, 0);
    EXPECT_EQ(result.formats[0].explained, 9U);
    ASSERT_NE(result.formats[0].check_name, nullptr);
    EXPECT_STREQ(result.formats[0].check_name, "CRC-16/SPI-FUJITSU");

    // One bit of one payload flipped: that capture stays unexplained, and
    // the others still give the format.
    captures = captures_of(made, random, 12);
    std::string& bad = captures[4];
    const std::size_t at = bad.size() - 40;
    bad[at] = bad[at] == '1' ? '0' : '1';
    result = run_guess(captures);
    ASSERT_EQ(result.status, rf::GuessStatus::found);
    EXPECT_EQ(result.formats[0].explained, 11U);
    EXPECT_TRUE(same_shape(result.formats[0], made));

    // The catalogue's check values of "123456789".
    const std::string_view text = "123456789";
    const std::span<const std::uint8_t> nine(reinterpret_cast<const std::uint8_t*>(text.data()),
                                             text.size());
    const struct {
        const char* name;
        rf::CrcModel model;
        std::uint32_t check;
    } cases[] = {
        {"CRC-8/SMBUS", {8, 0x07, 0x00, 0x00, false}, 0xF4},
        {"CRC-8/MAXIM-DOW", {8, 0x31, 0x00, 0x00, true}, 0xA1},
        {"CRC-16/CMS", {16, 0x8005, 0xFFFF, 0x0000, false}, 0xAEE7},
        {"CRC-16/ARC", {16, 0x8005, 0x0000, 0x0000, true}, 0xBB3D},
        {"CRC-16/SPI-FUJITSU", {16, 0x1021, 0x1D0F, 0x0000, false}, 0xE5CC},
        {"CRC-16/KERMIT", {16, 0x1021, 0x0000, 0x0000, true}, 0x2189},
        {"CRC-16/EN-13757", {16, 0x3D65, 0x0000, 0xFFFF, false}, 0xC2B7},
        {"CRC-24/BLE", {24, 0x00065B, 0x555555, 0x000000, true}, 0xC25A56},
        {"CRC-24/OPENPGP", {24, 0x864CFB, 0xB704CE, 0x000000, false}, 0x21CF02},
        {"CRC-32/ISO-HDLC", {32, 0x04C11DB7, 0xFFFFFFFF, 0xFFFFFFFF, true}, 0xCBF43926},
        {"CRC-32/MPEG-2", {32, 0x04C11DB7, 0xFFFFFFFF, 0x00000000, false}, 0x0376E6E7},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(rf::crc_model_compute(c.model, nine), c.check) << c.name;
        const char* const name = rf::guess_check_name(c.model);
        ASSERT_NE(name, nullptr) << c.name;
        EXPECT_STREQ(name, c.name);
    }
}

// What settles nothing is named so.
TEST(guess_test, captures_that_give_no_format)
{
    const struct {
        const char* name;
        std::vector<std::string> captures;
        rf::GuessStatus status;
    } cases[] = {
        {"none", {}, rf::GuessStatus::no_captures},
        {"one", {"10101010101010101110100111001010"}, rf::GuessStatus::single_frame},
        {"no preamble", {"0000000011111111", "1111111100000000"}, rf::GuessStatus::no_sync},
        {"nothing shared",
         {"1010101010101010110000", "1010101010101010001111"},
         rf::GuessStatus::no_sync},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(run_guess(c.captures).status, c.status) << c.name;
    }
}

// Three frames, two of one length, leave a 16-bit check no bit beyond its
// polynomial, init and final XOR: formats of every width hold on them by
// chance. A catalogue model ranks first among them, and the others are
// still listed, the answer open.
TEST(guess_test, three_frames_of_a_catalogue_model_put_it_first)
{
    std::mt19937 random(3);
    const rf::CrcModel models[] = {
        {16, 0x8005, 0xFFFF, 0x0000, false}, {16, 0x1021, 0xFFFF, 0x0000, false},
        {16, 0x1021, 0x0000, 0x0000, true},  {16, 0x8005, 0xFFFF, 0x0000, true},
        {16, 0x3D65, 0x0000, 0xFFFF, false}, {16, 0x1021, 0x1D0F, 0x0000, false},
    };
    int first = 0;
    int cases = 0;
    for (const rf::CrcModel& model : models) {
        Made made = random_format(random, 16, rf::GuessLength::byte);
        made.check = model;
        made.low_first = false;
        made.check_from = 0;
        made.length_at = 0;
        made.air = false;
        std::vector<std::string> captures;
        for (const std::size_t n : {8U, 8U, 11U}) {
            captures.push_back(capture_of(made, random_payload(random, n), random));
        }
        const rf::GuessResult result = run_guess(captures);
        ASSERT_EQ(result.status, rf::GuessStatus::found);
        EXPECT_GT(result.count, 1U);
        EXPECT_NE(result.open & rf::GUESS_OPEN_EVIDENCE, 0U);
        const rf::GuessedFormat& f = result.formats[0];
        first += f.check == model && f.check_name != nullptr && same_shape(f, made) ? 1 : 0;
        ++cases;
    }
    EXPECT_GE(first, cases - 1) << first << " of " << cases;
}

}  // namespace
