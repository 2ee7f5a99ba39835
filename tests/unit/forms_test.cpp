// The fast forms of the library's steps against their plain forms, in the
// same binary: every form this build compiles, whichever one the build uses.
// The plain forms are held against the reference model once, so that a
// fault shared by the plain and a fast form shows too.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <span>
#include <string>
#include <string_view>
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
