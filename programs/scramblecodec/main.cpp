// scramblecodec -- descrambles or scrambles the payload of a frame given from its first bit.
//
// No sync search, whitening or check: the text is turned into bytes, the
// payload region is descrambled (d) or scrambled (any other letter), the two
// check-sequence bytes are set to zero and the frame is printed as bits.
#include <array>
#include <cstdint>
#include <cstdio>
#include <span>
#include <string_view>

#include "radioframe/bittext.hpp"
#include "radioframe/limits.hpp"
#include "radioframe/print.hpp"
#include "radioframe/scramble.hpp"
#include "shell.hpp"

namespace rf = radioframe;

namespace {

using Text = std::array<char, rf::limits::text_capacity(rf::limits::SCRAMBLECODEC_MAX_INPUT)>;
using Frame = std::array<std::uint8_t, rf::limits::SCRAMBLECODEC_FRAME_CAPACITY>;
static_assert(rf::payload_capacity(rf::limits::SCRAMBLECODEC_MAX_INPUT) <=
              rf::limits::SCRAMBLECODEC_FRAME_CAPACITY);

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        rf::print_usage(argc > 0 ? argv[0] : nullptr);
        return shell::finish(shell::STATUS_OK);
    }
    const std::string_view input = argv[2];
    if (input.size() < rf::limits::SCRAMBLECODEC_MIN_INPUT ||
        input.size() > rf::limits::SCRAMBLECODEC_MAX_INPUT) {
        return shell::STATUS_BAD_LENGTH;
    }

    Text text{};
    Frame frame{};
    Frame work{};
    const std::int32_t n = rf::convert_payload(input, argv[1][0] == 'd', frame, work);
    rf::bytes_to_bitstring(frame, n, text);
    std::fwrite(text.data(), 1, 8 * static_cast<std::size_t>(n), stdout);
    return shell::finish(shell::STATUS_OK);
}
