// Property: expanding any text into chips and collapsing the chips gives the
// text back as bits: '0' stays '0', every other character becomes '1'.
#include "fuzz_support.hpp"
#include "radioframe/chips.hpp"

namespace rf = radioframe;
using fuzzsupport::require;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string text = fuzzsupport::text_of({data, size});
    std::string bits(size, '1');
    for (std::size_t i = 0; i < size; ++i) {
        if (text[i] == '0') {
            bits[i] = '0';
        }
    }
    std::string chips(rf::expanded_capacity(size), '\0');
    chips.resize(rf::expand_chips(text, chips));
    rf::ChipRun run;
    std::string back(rf::collapsed_capacity(chips.size()), '\0');
    back.resize(rf::collapse_chips(chips, run, back));
    require(back == bits, "collapsing the chips gives the bits back", {text, chips});
    return 0;
}
