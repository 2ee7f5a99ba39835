// Property: a frame of 14 or more bytes scrambled with scramble_payload and
// descrambled again with descramble_payload comes back byte for byte, and
// the scrambled form is the reference model's.
#include <vector>

#include "fuzz_support.hpp"
#include "radioframe/limits.hpp"
#include "radioframe/scramble.hpp"

namespace rf = radioframe;
using fuzzsupport::require;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 14 || size > rf::limits::SCRAMBLECODEC_FRAME_CAPACITY) {
        return 0;
    }
    const std::vector<std::uint8_t> plain = fuzzsupport::bytes_of({data, size});
    const auto n = static_cast<std::int32_t>(size);
    std::vector<std::uint8_t> raw = plain;
    rf::scramble_payload(plain, raw, n);
    const std::vector<std::string> texts = {model::to_bits(plain)};
    require(raw == model::scramble(plain), "the model's scrambled frame", texts);
    std::vector<std::uint8_t> back = raw;
    rf::descramble_payload(raw, back, n);
    require(back == plain, "descrambling the scrambled frame gives it back", texts);
    return 0;
}
