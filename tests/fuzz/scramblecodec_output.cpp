// Property: any argument vector makes scramblecodec print only what it may --
// the usage text, nothing with status -1 for a length out of range, or 8n
// characters '0'/'1' with the first eight bytes as given and the check
// sequence zero -- and nothing on stderr.
#include <algorithm>

#include "fuzz_support.hpp"
#include "radioframe/limits.hpp"

namespace rf = radioframe;

using fuzzsupport::require;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const auto args = fuzzsupport::arguments_of({data, size}, "scramblecodec");
    const auto run = fuzzsupport::run_main(scramblecodec_main, args);
    if (fuzzsupport::ended_before_conversion(run, args, rf::SCRAMBLECODEC_MIN_INPUT,
                                             rf::SCRAMBLECODEC_MAX_INPUT)) {
        return 0;
    }
    const std::string& input = args[2];
    const std::size_t n = (input.size() - 4) / 8 + 1;
    require(run.out.size() == 8 * n, "8 characters a byte", args);
    require(
        std::all_of(run.out.begin(), run.out.end(), [](char c) { return c == '0' || c == '1'; }),
        "characters 0 and 1", args);
    // The input as bytes, a last group of 4 to 7 characters padded with zero bits.
    std::string padded = input;
    padded.resize(8 * n, '0');
    const auto given = fuzzsupport::bytes_of(padded);
    const auto printed = fuzzsupport::bytes_of(run.out);
    const std::size_t check_from = n >= 2 ? n - 2 : 0;
    for (std::size_t i = 0; i < std::min<std::size_t>(8, check_from); ++i) {
        require(printed[i] == given[i], "preamble and sync bytes unchanged", args);
    }
    for (std::size_t i = check_from; i < n; ++i) {
        require(printed[i] == 0, "check sequence zero", args);
    }
    return 0;
}
