// Property: any '0'/'1' data text (one character per input byte, its lowest
// bit) with the sync bits inserted and removed again comes back unchanged,
// and the line text has the model's length.
#include <vector>

#include "fuzz_support.hpp"
#include "radioframe/linecode.hpp"

namespace rf = radioframe;
using fuzzsupport::require;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::string bits(size, '0');
    for (std::size_t i = 0; i < size; ++i) {
        bits[i] = (data[i] & 1U) != 0 ? '1' : '0';
    }
    std::string line(rf::stuffed_capacity(size), '\0');
    line.resize(rf::insert_sync_bits(bits, 0, true, line));
    require(line.size() == model::stuffcodec("e", bits).out.size(), "the model's line length",
            {bits});
    std::string back(line.size(), '\0');
    back.resize(rf::remove_sync_bits(line, 0, back));
    require(back == bits, "removing the sync bits gives the data back", {bits, line});
    return 0;
}
