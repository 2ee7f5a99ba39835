// Property: every fast form of a library step gives exactly what its plain
// form gives on the same input, and writes nothing past what it is given;
// the step itself (what the library calls) agrees with both. The plain forms
// are the reading of the format one character or bit at a time.
//
// Input: a selector byte (modulo 4: bit text into bytes, the sync pattern's
// first occurrence and the whole sync search, the check sequence, hex digits
// into bits), a limit byte for the hex digits, then the text or bytes.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "fastpath.hpp"
#include "forms.hpp"
#include "fuzz_support.hpp"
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
