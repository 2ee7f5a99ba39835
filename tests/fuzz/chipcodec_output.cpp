// Property: any argument vector makes chipcodec print exactly the chips of its
// input ("000" for '0', "11" for anything else) or the bits of its chip runs
// (k div 3 zeros, k div 2 ones), or nothing with too few arguments; always
// status 0 and nothing on stderr.
#include "fuzz_support.hpp"

using fuzzsupport::require;

namespace {

std::string expanded(std::string_view bits)
{
    std::string chips;
    for (const char c : bits) {
        chips += c == '0' ? "000" : "11";
    }
    return chips;
}

std::string collapsed(std::string_view chips)
{
    std::string bits;
    for (std::size_t start = 0; start < chips.size();) {
        const bool zero = chips[start] == '0';
        std::size_t end = start;
        while (end < chips.size() && (chips[end] == '0') == zero) {
            ++end;
        }
        bits.append(zero ? (end - start) / 3 : (end - start) / 2, zero ? '0' : '1');
        start = end;
    }
    return bits;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const auto args = fuzzsupport::arguments_of({data, size}, "chipcodec");
    const auto run = fuzzsupport::run_main(chipcodec_main, args);
    require(run.err.empty(), "nothing on stderr", args);
    require(run.status == 0, "status 0", args);
    if (args.size() < 3) {
        require(run.out.empty(), "nothing with too few arguments", args);
        return 0;
    }
    const bool expanding = args[1][0] == 'd';
    require(run.out == (expanding ? expanded(args[2]) : collapsed(args[2])), "chip code", args);
    return 0;
}
