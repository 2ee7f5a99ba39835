// The fast forms of the library's steps against their plain forms, in the
// same binary: every form this build compiles, whichever one the build uses.
// The plain forms are held against the reference model once, so that a
// fault shared by the plain and a fast form shows too.
#include <gtest/gtest.h>

#include <bitset>
#include <cstdint>
#include <random>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "bit_text.hpp"
#include "fastpath.hpp"
#include "fixtures.hpp"
#include "forms.hpp"
#include "model.hpp"

namespace forms = radioframe::forms;
using testsupport::PREAMBLE;
using testsupport::SYNC;

namespace {

template <typename Function>
struct Form {
    const char* name;
    Function* run;
};

using GroupsToBytes = void(const char*, std::size_t, std::uint8_t*);
const Form<GroupsToBytes> GROUPS_TO_BYTES[] = {
    {"words", forms::groups_to_bytes_words},
#if RADIOFRAME_FAST_SSE2
    {"sse2", forms::groups_to_bytes_sse2},
#endif
};

using FirstOccurrence = std::size_t(std::string_view);
const Form<FirstOccurrence> FIRST_OCCURRENCE[] = {
    {"words", forms::first_occurrence_words},
#if RADIOFRAME_FAST_SSE2
    {"sse2", forms::first_occurrence_sse2},
#endif
};

using Crc = std::uint16_t(std::span<const std::uint8_t>);
const Form<Crc> CRC[] = {
    {"algebra", forms::crc_algebra}, {"table", forms::crc_table}, {"pairs", forms::crc_pairs}};

using HexDigits = radioframe::ParsedBits(std::string_view, std::size_t, std::span<char>);
const Form<HexDigits> HEX_DIGITS[] = {{"table", forms::hex_digits_table}};

using BitText = std::size_t(std::span<const std::uint8_t>, std::span<std::uint8_t>,
                            radioframe::BitTextReader&);
const Form<BitText> BIT_TEXT[] = {
#if RADIOFRAME_FAST_SSE2
    {"sse2", forms::bit_text_sse2},
#endif
    {"plain", forms::bit_text_plain},  // against itself where no other form is built
};

using BytesToText = void(const std::uint8_t*, std::size_t, char*);
const Form<BytesToText> BYTES_TO_TEXT[] = {
#if RADIOFRAME_FAST_SSE2
    {"sse2", forms::bytes_to_text_sse2},
#endif
    {"plain", forms::bytes_to_text_plain},
};

using BitRun = std::size_t(std::string_view);
const Form<BitRun> BIT_RUN[] = {
#if RADIOFRAME_FAST_SSE2
    {"sse2", forms::bit_run_sse2},
#endif
    {"plain", forms::bit_run_plain},
};

using AlternatingRun = std::int32_t(std::span<const std::uint8_t>, std::uint64_t);
const Form<AlternatingRun> ALTERNATING_RUN[] = {{"word", forms::alternating_run_word}};

using RingBytes = void(std::span<const std::uint8_t>, std::uint64_t, std::size_t, std::uint8_t*);
const Form<RingBytes> RING_BYTES[] = {{"words", forms::ring_bytes_words}};

// Bytes of a form's output: `groups` bytes behind which a guard must stay.
template <typename Run>
std::vector<std::uint8_t> converted(Run run, const std::string& text, std::size_t groups)
{
    std::vector<std::uint8_t> bytes(groups + 1, 0x5A);
    run(text.data(), groups, bytes.data());
    EXPECT_EQ(bytes.back(), 0x5A) << "written past " << groups << " bytes";
    bytes.pop_back();
    return bytes;
}

TEST(forms_test, bit_text_into_bytes)
{
    // Characters that are one bits, characters that are not, and those that
    // differ from '1' only in a high bit or a low one.
    const char classes[] = {'0', '1', '1' + 0x40, '\xb1', 'x', '\x01', '\xff', '\0'};
    std::mt19937 random(3);
    for (std::size_t groups = 0; groups <= 40; ++groups) {
        std::string text(8 * groups, '0');
        for (char& c : text)
            c = classes[random() % sizeof classes];
        const std::vector<std::uint8_t> plain =
            converted(forms::groups_to_bytes_plain, text, groups);
        ASSERT_EQ(plain, model::to_bytes(text)) << "plain, " << groups << " groups";
        for (const auto& form : GROUPS_TO_BYTES) {
            ASSERT_EQ(converted(form.run, text, groups), plain) << form.name << ", " << groups;
        }
    }
    // Every group of '0', '1' and one other character (3^8 groups), in
    // every place of a pair.
    for (int code = 0; code < 6561; ++code) {
        std::string group(8, '0');
        for (std::size_t i = 0, rest = static_cast<std::size_t>(code); i < 8; ++i, rest /= 3)
            group[i] = "01\x80"[rest % 3];
        for (const std::string& text : {group + "10000001", "10000001" + group}) {
            const auto plain = converted(forms::groups_to_bytes_plain, text, 2);
            for (const auto& form : GROUPS_TO_BYTES) {
                ASSERT_EQ(converted(form.run, text, 2), plain) << form.name << " " << text;
            }
        }
    }
}

// The pattern, whole or cut, in every place of texts of every length around
// the sixteen-place steps; a form that stops short of the last places, reads
// past the text or returns a later occurrence fails here.
TEST(forms_test, first_occurrence_of_the_sync_pattern)
{
    std::vector<std::string> texts;
    for (std::size_t length = 0; length <= 100; ++length) {
        for (std::size_t at = 0; at <= length; ++at) {
            std::string text(length, '0');
            text.replace(at, std::min(SYNC.size(), length - at), SYNC, 0, length - at);
            texts.push_back(text);
        }
    }
    // Runs of the pattern's head, several occurrences, other characters.
    std::mt19937 random(8);
    const std::vector<std::string> pieces = {"1",    "0",     "11101001", SYNC, SYNC.substr(0, 31),
                                             "\x80", PREAMBLE};
    for (int round = 0; round < 20000; ++round) {
        std::string text;
        for (auto count = random() % 10; count > 0; --count)
            text += pieces[random() % pieces.size()];
        texts.push_back(text);
    }
    for (const std::string& text : texts) {
        // The view ends before a pattern that would complete it.
        const std::string backing = text + SYNC.substr(text.size() % 7);
        const std::string_view view(backing.data(), text.size());
        const std::size_t plain = forms::first_occurrence_plain(view);
        ASSERT_EQ(plain, text.find(SYNC)) << text;
        for (const auto& form : FIRST_OCCURRENCE) {
            ASSERT_EQ(form.run(view), plain) << form.name << " " << text;
        }
    }
}

TEST(forms_test, the_plain_sync_search_is_the_counter_from_the_start)
{
    const std::vector<std::string> pieces = {
        "1", "0", "10", "111", "000", PREAMBLE, PREAMBLE.substr(3), SYNC, SYNC.substr(0, 20), "x"};
    std::mt19937 random(5);
    for (int round = 0; round < 20000; ++round) {
        std::string text;
        for (auto count = random() % 12; count > 0; --count)
            text += pieces[random() % pieces.size()];
        ASSERT_EQ(forms::sync_search_plain(text), model::find_frame_start(text)) << text;
    }
}

TEST(forms_test, check_sequence)
{
    std::vector<std::vector<std::uint8_t>> inputs;
    for (unsigned value = 0; value < 256; ++value) {
        inputs.push_back({static_cast<std::uint8_t>(value)});
        inputs.push_back({0xFF, static_cast<std::uint8_t>(value)});
    }
    std::mt19937 random(12);
    for (std::size_t length = 0; length <= 300; ++length) {
        std::vector<std::uint8_t> data(length);
        for (auto& byte : data)
            byte = static_cast<std::uint8_t>(random());
        inputs.push_back(data);
    }
    for (const auto& data : inputs) {
        const std::uint16_t plain = forms::crc_plain(data);
        ASSERT_EQ(plain, model::crc16(data)) << "plain, length " << data.size();
        for (const auto& form : CRC) {
            ASSERT_EQ(form.run(data), plain) << form.name << ", length " << data.size();
        }
    }
}

// What a form of the bit text reader gives: the bits, their count and the
// reader's state after.
struct ReadText {
    std::string bits;
    radioframe::BitTextReader reader;
    bool operator==(const ReadText& other) const
    {
        const auto fields = [](const radioframe::BitTextReader& r) {
            return std::tuple(r.line, r.column, r.refused, r.refused_line, r.refused_column,
                              r.refused_byte);
        };
        return bits == other.bits && fields(reader) == fields(other.reader);
    }
};

std::ostream& operator<<(std::ostream& out, const ReadText& read)
{
    const radioframe::BitTextReader& r = read.reader;
    return out << '"' << read.bits << "\" line " << r.line << " column " << r.column << " refused "
               << r.refused << " at " << r.refused_line << ":" << r.refused_column << " byte "
               << int{r.refused_byte};
}

// The form over `text` in two calls, split at `cut`, into a buffer of `room`
// bytes (with a guard behind it) or in place.
ReadText read_text(BitText* run, const std::string& text, std::size_t cut, std::size_t room,
                   bool in_place)
{
    std::vector<std::uint8_t> data(text.begin(), text.end());
    std::vector<std::uint8_t> apart(room + 1, '#');
    std::uint8_t* const into = in_place ? data.data() : apart.data();
    const std::size_t limit = in_place ? data.size() : room;
    radioframe::BitTextReader reader;
    const std::span<const std::uint8_t> all(data);
    std::size_t kept = run(all.first(cut), std::span(into, limit), reader);
    kept += run(all.subspan(cut), std::span(into + kept, limit - kept), reader);
    if (!in_place) {
        EXPECT_EQ(apart[room], '#') << "written past " << room << " bytes";
    }
    return {std::string(into, into + kept), reader};
}

// Runs of bits around the sixteen-byte steps, with blanks, line ends and
// junk (bytes that differ from a bit only in a high bit or the second
// lowest) anywhere among them, read whole, cut in two, in place and into a
// buffer too small.
TEST(forms_test, bit_text_with_blanks_and_junk)
{
    const std::vector<std::string> pieces = {"0",
                                             "1",
                                             std::string(16, '1'),
                                             std::string(37, '0'),
                                             std::string(70, '1'),
                                             " ",
                                             "\t",
                                             "\n",
                                             "\r\n",
                                             "\v\f",
                                             "x",
                                             std::string(1, '\0'),
                                             "\xb0",
                                             "\xb1",
                                             "2",
                                             "3",
                                             "\x31\x40"};
    std::mt19937 random(26);
    for (int round = 0; round < 6000; ++round) {
        std::string text;
        for (auto count = random() % 14; count > 0; --count)
            text += pieces[random() % pieces.size()];
        const std::size_t cut = random() % (text.size() + 1);
        const std::size_t room = random() % 2 == 0 ? text.size() : random() % (text.size() + 1);
        const bool in_place = random() % 2 == 0;
        const ReadText plain = read_text(forms::bit_text_plain, text, cut, room, in_place);
        for (const auto& form : BIT_TEXT) {
            ASSERT_EQ(read_text(form.run, text, cut, room, in_place), plain)
                << form.name << " \"" << text << "\" cut " << cut << " room " << room
                << (in_place ? " in place" : "");
        }
    }
    // The plain form: the bits kept, the places counted, the first junk noted.
    const ReadText read = read_text(forms::bit_text_plain, "01 1\n\t1x0\n0y", 5, 12, false);
    EXPECT_EQ(read.bits, "011100");
    EXPECT_EQ(read.reader.line, 3U);
    EXPECT_EQ(read.reader.column, 2U);
    EXPECT_TRUE(read.reader.refused);
    EXPECT_EQ(read.reader.refused_line, 2U);
    EXPECT_EQ(read.reader.refused_column, 3U);
    EXPECT_EQ(read.reader.refused_byte, 'x');
}

// Every byte value, in every place of runs of every length around the
// sixteen-byte steps, with a guard behind the text.
TEST(forms_test, bytes_into_bit_text)
{
    std::vector<std::uint8_t> bytes(256 + 40);
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<std::uint8_t>(i * 37 + 11);
    for (std::size_t from = 0; from < 256; from += 7) {
        for (std::size_t count = 0; count <= 40; ++count) {
            std::string expected;
            for (std::size_t i = from; i < from + count; ++i)
                expected += std::bitset<8>(bytes[i]).to_string();
            for (const auto& form : BYTES_TO_TEXT) {
                std::string text(8 * count + 1, '#');
                form.run(bytes.data() + from, count, text.data());
                ASSERT_EQ(text, expected + "#")
                    << form.name << ", " << count << " bytes from " << from;
            }
        }
    }
}

// One character that is no bit (or none) at every place of runs of bits of
// every length around the sixteen-character steps, the view ending short of
// the text so that a form reading past it is caught.
TEST(forms_test, run_of_bit_characters)
{
    const char others[] = {' ', '\t', '\0', '2', '/', '\xb0', '\xb1', 'q'};
    std::mt19937 random(17);
    for (std::size_t length = 0; length <= 70; ++length) {
        for (std::size_t at = 0; at <= length; ++at) {
            std::string text(length + 1, '0');
            for (char& c : text)
                c = random() % 2 == 0 ? '0' : '1';
            if (at < length)
                text[at] = others[random() % sizeof others];
            text[length] = 'x';  // behind the view
            const std::string_view view(text.data(), length);
            const std::size_t plain = forms::bit_run_plain(view);
            ASSERT_EQ(plain, at) << '"' << view << '"';
            for (const auto& form : BIT_RUN) {
                ASSERT_EQ(form.run(view), plain) << form.name << " \"" << view << '"';
            }
        }
    }
}

// A ring of `bytes` random bytes, with alternating runs of every length
// written into it, their ends in either bit.
std::vector<std::uint8_t> ring_with_runs(std::size_t bytes, std::mt19937& random)
{
    std::vector<std::uint8_t> ring(bytes);
    for (auto& byte : ring)
        byte = static_cast<std::uint8_t>(random());
    for (int runs = 0; runs < 4; ++runs) {
        const std::size_t from = random() % (8 * bytes);
        const std::size_t length = random() % 40;
        std::uint32_t bit = random() % 2;
        for (std::size_t q = from; q < from + length; ++q, bit ^= 1U) {
            auto& byte = ring[q / 8 % bytes];
            const auto mask = static_cast<std::uint8_t>(0x80U >> (q % 8));
            byte = static_cast<std::uint8_t>(bit != 0 ? byte | mask : byte & ~mask);
        }
    }
    return ring;
}

// Every bit of small and full-sized rings, past their end and round again.
TEST(forms_test, alternating_run_in_the_ring)
{
    std::mt19937 random(32);
    for (const std::size_t bytes : {8U, 16U, 512U}) {
        for (int round = 0; round < 40; ++round) {
            const std::vector<std::uint8_t> ring = ring_with_runs(bytes, random);
            for (std::uint64_t p = 0; p <= 16 * bytes + 40; ++p) {
                const std::int32_t plain = forms::alternating_run_plain(ring, p);
                for (const auto& form : ALTERNATING_RUN) {
                    ASSERT_EQ(form.run(ring, p), plain)
                        << form.name << ", " << bytes << " bytes, bit " << p;
                }
            }
        }
    }
    // The plain form, capped by the bits that exist and at 32.
    const std::vector<std::uint8_t> preamble(16, 0xAA);
    EXPECT_EQ(forms::alternating_run_plain(preamble, 0), 0);
    EXPECT_EQ(forms::alternating_run_plain(preamble, 5), 5);
    EXPECT_EQ(forms::alternating_run_plain(preamble, 90), 32);
    const std::vector<std::uint8_t> ones(16, 0xFF);
    EXPECT_EQ(forms::alternating_run_plain(ones, 90), 1);
    const std::vector<std::uint8_t> slipped = {0xAA, 0xAA, 0xAB, 0xFF, 0, 0, 0, 0};
    EXPECT_EQ(forms::alternating_run_plain(slipped, 23), 23);  // up to the two ones at 22, 23
    EXPECT_EQ(forms::alternating_run_plain(slipped, 24), 1);
}

// Bytes from every bit of small and full-sized rings, across their end, of
// every count up to a ring and a half, with a guard behind them.
TEST(forms_test, bytes_from_the_ring)
{
    std::mt19937 random(41);
    for (const std::size_t bytes : {8U, 16U, 512U}) {
        std::vector<std::uint8_t> ring(bytes);
        for (auto& byte : ring)
            byte = static_cast<std::uint8_t>(random());
        const std::size_t step = bytes == 512 ? 13 : 1;
        for (std::uint64_t q = 0; q <= 16 * bytes; q += step) {
            for (std::size_t count = 0; count <= bytes + bytes / 2; count += 1 + count / 16) {
                std::vector<std::uint8_t> plain(count + 1, 0x5A);
                forms::ring_bytes_plain(ring, q, count, plain.data());
                for (const auto& form : RING_BYTES) {
                    std::vector<std::uint8_t> fast(count + 1, 0x5A);
                    form.run(ring, q, count, fast.data());
                    ASSERT_EQ(fast, plain) << form.name << ", " << bytes << " bytes, bit " << q
                                           << ", " << count << " bytes";
                }
            }
        }
    }
    // The plain form: bits from bit 4 on, across the ring's end.
    const std::vector<std::uint8_t> ring = {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xDE, 0xF0};
    std::vector<std::uint8_t> got(3);
    forms::ring_bytes_plain(ring, 4, 3, got.data());
    EXPECT_EQ(got, (std::vector<std::uint8_t>{0x23, 0x45, 0x67}));
    forms::ring_bytes_plain(ring, 8 * 7 + 4, 2, got.data());
    EXPECT_EQ(got[0], 0x01);
    EXPECT_EQ(got[1], 0x23);
}

struct Digits {
    std::string bits;
    radioframe::ParseError error;
    std::size_t at = 0;  // where the error stands
    bool operator==(const Digits&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Digits& digits)
{
    return out << '"' << digits.bits << "\" " << radioframe::parse_error_message(digits.error)
               << " at " << digits.at;
}

// The form's bits and error, with a guard behind `limit` that must stay.
Digits digits_of(HexDigits* run, std::string_view text, std::size_t limit)
{
    std::string bits(limit + 4, '#');
    const radioframe::ParsedBits parsed = run(text, limit, std::span(bits).first(limit));
    EXPECT_EQ(bits.substr(limit), "####") << "written past the limit of " << limit;
    return {bits.substr(0, parsed.size), parsed.error, parsed.at};
}

// Every limit, from none of the digits to all of them: the digit that meets
// it is cut, and a character behind it that is not a digit still counts.
TEST(forms_test, hex_digits)
{
    const char* texts[] = {"",       "0",        "f",    "a5",          "0123456789abcdef",
                           "ABCDEF", " 1\t2 3 ", "12g4", "1234 5678 z", "\x80\x31",
                           "9\xff"};
    std::mt19937 random(21);
    std::vector<std::string> all(std::begin(texts), std::end(texts));
    for (int round = 0; round < 2000; ++round) {
        std::string text(random() % 24, '0');
        for (char& c : text)
            c = "0123456789abcdefABCDEF \t"[random() % 24];
        if (!text.empty() && random() % 8 == 0)
            text[random() % text.size()] = 'g';
        all.push_back(text);
    }
    for (const std::string& text : all) {
        for (std::size_t limit = 0; limit <= 4 * text.size() + 1; ++limit) {
            const Digits plain = digits_of(forms::hex_digits_plain, text, limit);
            for (const auto& form : HEX_DIGITS) {
                ASSERT_EQ(digits_of(form.run, text, limit), plain)
                    << form.name << " \"" << text << "\" limit " << limit;
            }
        }
    }
    EXPECT_EQ(digits_of(forms::hex_digits_plain, " a5\t3", 10),
              (Digits{"1010010100", radioframe::ParseError::none}));
    EXPECT_EQ(digits_of(forms::hex_digits_plain, "a5x", 4),
              (Digits{"", radioframe::ParseError::bad_hex_digit, 2}));
}

// The build uses the forms its switch names.
TEST(forms_test, the_switch)
{
#if defined(RADIOFRAME_PORTABLE)
    EXPECT_FALSE(radioframe::fastpath::sse2);
#elif defined(__SSE2__)
    EXPECT_TRUE(radioframe::fastpath::sse2);
#endif
}

}  // namespace
