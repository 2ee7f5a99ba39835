// Property: any argument vector makes framecodec print only what it may --
// the usage text, nothing, or whole preamble nibbles and 8n characters
// '0'/'1' (encoding: one more copy of the last one and a newline), with the
// decoded check sequence either fresh or D0 0F -- and nothing on stderr.
#include <algorithm>

#include "fuzz_support.hpp"
#include "radioframe/radioframe.hpp"

namespace rf = radioframe;
using fuzzsupport::require;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const auto args = fuzzsupport::arguments_of({data, size}, "framecodec");
    const auto run = fuzzsupport::run_main(framecodec_main, args);
    if (fuzzsupport::ended_before_conversion(run, args, rf::FRAMECODEC_MIN_INPUT,
                                             rf::FRAMECODEC_MAX_INPUT)) {
        return 0;
    }
    const std::string& input = args[2];
    const std::int32_t start = rf::find_preamble_start_in_bit(input);
    if (start < 0) {
        require(run.out.empty(), "no sync pattern, no output", args);
        return 0;
    }
    const std::size_t nibbles = 4 * static_cast<std::size_t>(start / 4);
    const std::size_t n = (input.size() - static_cast<std::size_t>(start)) / 8;
    const bool decoding = args[1][0] == 'd';
    require(run.out.size() == nibbles + 8 * n + (decoding ? 0 : 2), "output length", args);
    for (std::size_t i = 0; i < nibbles; ++i) {
        require(run.out[i] == "1010"[i % 4], "preamble nibbles", args);
    }
    const std::string_view frame = std::string_view(run.out).substr(nibbles, 8 * n);
    require(std::all_of(frame.begin(), frame.end(), [](char c) { return c == '0' || c == '1'; }),
            "frame characters are 0 and 1", args);
    if (!decoding) {
        require(run.out[run.out.size() - 2] == frame.back() && run.out.back() == '\n',
                "last character repeated, then a newline", args);
        return 0;
    }
    const auto bytes = fuzzsupport::bytes_of(frame);
    const std::uint16_t fresh = rf::crc(rf::checked_region(bytes, static_cast<std::int32_t>(n)));
    const unsigned check = (unsigned{bytes[n - 2]} << 8) | bytes[n - 1];
    require(check == fresh || check == 0xD00F, "check sequence fresh or D0 0F", args);
    return 0;
}
