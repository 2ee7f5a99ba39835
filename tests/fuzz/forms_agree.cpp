// Property: every fast form of a library step gives exactly what its plain
// form gives on the same input, and writes nothing past what it is given;
// the step itself (what the library calls) agrees with both. The plain forms
// are the reading of the format one character or bit at a time.
//
// Input: a selector byte (modulo 4: bit text into bytes, its run of bits and
// its reading with blanks; the sync pattern's first occurrence and the whole
// sync search; the check sequence, bytes into bit text and the scanner's
// reads of a ring of the bytes; hex digits into bits), a limit byte for the
// hex digits (and the place and count of the ring's reads), then the text or
// bytes.
#include <bit>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "fastpath.hpp"
#include "forms.hpp"
#include "fuzz_support.hpp"
#include "radioframe/bittext.hpp"
#include "radioframe/crc.hpp"
#include "radioframe/hextext.hpp"
#include "radioframe/sync.hpp"

namespace forms = radioframe::forms;
namespace rf = radioframe;
using fuzzsupport::require;

namespace {

constexpr std::uint8_t GUARD = 0x5A;

using GroupsToBytes = void(const char*, std::size_t, std::uint8_t*);

// What a form of bit text into bytes writes for the whole groups of `text`,
// with a guard byte behind them that must stay as it was.
std::vector<std::uint8_t> grouped(GroupsToBytes* form, std::string_view text,
                                  const std::vector<std::string>& args)
{
    const std::size_t groups = text.size() / 8;
    std::vector<std::uint8_t> bytes(groups + 1, GUARD);
    form(text.data(), groups, bytes.data());
    require(bytes.back() == GUARD, "bit text into bytes stays inside its bytes", args);
    bytes.pop_back();
    return bytes;
}

// What a form of hex digits into bits writes, and the result, with guard
// characters behind the bits.
struct Digits {
    rf::ParsedBits parsed;
    std::string bits;
    bool operator==(const Digits& other) const
    {
        return parsed.size == other.parsed.size && parsed.error == other.parsed.error &&
               parsed.at == other.parsed.at && bits == other.bits;
    }
};

using HexDigits = rf::ParsedBits(std::string_view, std::size_t, std::span<char>);

Digits digits(HexDigits* form, std::string_view text, std::size_t limit,
              const std::vector<std::string>& args)
{
    // Room for the limit, and a guard behind it.
    std::string bits(limit + 8, static_cast<char>(GUARD));
    Digits result;
    result.parsed = form(text, limit, {bits.data(), limit});
    require(bits.substr(limit) == std::string(8, static_cast<char>(GUARD)),
            "hex digits stay inside their bits", args);
    bits.resize(result.parsed.error == rf::ParseError::none ? result.parsed.size : 0);
    result.bits = bits;
    return result;
}

using BitText = std::size_t(std::span<const std::uint8_t>, std::span<std::uint8_t>,
                            rf::BitTextReader&);

// What a form of the bit text reader keeps of `text`, and where its reader
// stands after, read in place or into a buffer of its own.
std::string read_text(BitText* form, std::string_view text, bool in_place,
                      const std::vector<std::string>& args)
{
    std::vector<std::uint8_t> data(text.begin(), text.end());
    std::vector<std::uint8_t> apart(text.size() + 1, GUARD);
    rf::BitTextReader reader;
    const std::span<std::uint8_t> into(in_place ? data.data() : apart.data(), text.size());
    const std::size_t kept = form(data, into, reader);
    require(apart.back() == GUARD, "bit text stays inside its bits", args);
    return std::string(into.begin(), into.begin() + static_cast<std::ptrdiff_t>(kept)) + "|" +
           std::to_string(reader.line) + ":" + std::to_string(reader.column) + ":" +
           std::to_string(reader.refused) + ":" + std::to_string(reader.refused_line) + ":" +
           std::to_string(reader.refused_column) + ":" + std::to_string(reader.refused_byte);
}

using BytesToText = void(const std::uint8_t*, std::size_t, char*);

std::string as_text(BytesToText* form, std::span<const std::uint8_t> bytes,
                    const std::vector<std::string>& args)
{
    std::string text(8 * bytes.size() + 1, static_cast<char>(GUARD));
    form(bytes.data(), bytes.size(), text.data());
    require(text.back() == static_cast<char>(GUARD), "bytes into bit text stay inside it", args);
    text.pop_back();
    return text;
}

// The scanner's reads of a ring of the bytes (as many as the largest power
// of two they hold) at a bit and a count that `at` chooses.
void ring_reads_agree(std::span<const std::uint8_t> bytes, std::uint8_t at,
                      const std::vector<std::string>& args)
{
    if (bytes.empty()) {
        return;
    }
    const std::span<const std::uint8_t> ring = bytes.first(std::bit_floor(bytes.size()));
    const std::uint64_t p = std::uint64_t{at} * 8 * ring.size() / 64;
    require(forms::alternating_run_word(ring, p) == forms::alternating_run_plain(ring, p),
            "preamble run: word as plain", args);
    const std::size_t count = at % (ring.size() + 9);
    std::vector<std::uint8_t> plain(count + 1, GUARD);
    std::vector<std::uint8_t> words(count + 1, GUARD);
    forms::ring_bytes_plain(ring, p, count, plain.data());
    forms::ring_bytes_words(ring, p, count, words.data());
    require(words == plain && words.back() == GUARD, "ring bytes: words as plain", args);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 2)
        return 0;
    const std::string_view text(reinterpret_cast<const char*>(data) + 2, size - 2);
    const std::span<const std::uint8_t> bytes(data + 2, size - 2);
    const std::vector<std::string> args = {std::to_string(data[0] % 4), std::to_string(data[1]),
                                           std::string(text)};
    switch (data[0] % 4) {
        case 0: {
            const std::vector<std::uint8_t> plain =
                grouped(forms::groups_to_bytes_plain, text, args);
            require(grouped(forms::groups_to_bytes_words, text, args) == plain,
                    "bit text into bytes: words as plain", args);
#if RADIOFRAME_FAST_SSE2
            require(grouped(forms::groups_to_bytes_sse2, text, args) == plain,
                    "bit text into bytes: sse2 as plain", args);
#endif
            const std::size_t run = forms::bit_run_plain(text);
            require(rf::bit_text_run(text) == run, "run of bits: the library's as plain", args);
            const bool in_place = data[1] % 2 == 0;
            const std::string kept = read_text(forms::bit_text_plain, text, in_place, args);
#if RADIOFRAME_FAST_SSE2
            require(forms::bit_run_sse2(text) == run, "run of bits: sse2 as plain", args);
            require(read_text(forms::bit_text_sse2, text, in_place, args) == kept,
                    "bit text with blanks: sse2 as plain", args);
#endif
            break;
        }
        case 1: {
            const std::size_t plain = forms::first_occurrence_plain(text);
            require(plain == std::string_view::npos || plain + 32 <= text.size(),
                    "the first occurrence lies inside the text", args);
            require(forms::first_occurrence_words(text) == plain,
                    "first occurrence: words as plain", args);
#if RADIOFRAME_FAST_SSE2
            require(forms::first_occurrence_sse2(text) == plain, "first occurrence: sse2 as plain",
                    args);
#endif
            const std::int32_t search = forms::sync_search_plain(text);
            require(rf::find_preamble_start_in_bit(text) == search,
                    "the sync search as its plain form", args);
            require(rf::find_preamble_start(text) == search,
                    "the long sync search as its plain form", args);
            break;
        }
        case 2: {
            const std::uint16_t plain = forms::crc_plain(bytes);
            require(forms::crc_algebra(bytes) == plain, "check sequence: algebra as plain", args);
            require(forms::crc_table(bytes) == plain, "check sequence: table as plain", args);
            require(rf::crc(bytes) == plain, "check sequence: the library's as plain", args);
            const std::string text_plain = as_text(forms::bytes_to_text_plain, bytes, args);
            std::string library(rf::bitstring_capacity(bytes.size()), '#');
            rf::bytes_to_bitstring(bytes, static_cast<std::int32_t>(bytes.size()), library);
            require(library == text_plain + '\0', "bytes into bit text: the library's as plain",
                    args);
#if RADIOFRAME_FAST_SSE2
            require(as_text(forms::bytes_to_text_sse2, bytes, args) == text_plain,
                    "bytes into bit text: sse2 as plain", args);
#endif
            ring_reads_agree(bytes, data[1], args);
            break;
        }
        default: {
            // Limits below, at and above what the text can make.
            const std::size_t limit = data[1] % 2 == 0 ? data[1] : 4 * text.size() + data[1] % 9;
            const Digits plain = digits(forms::hex_digits_plain, text, limit, args);
            require(digits(forms::hex_digits_table, text, limit, args) == plain,
                    "hex digits: table as plain", args);
            break;
        }
    }
    return 0;
}
