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
#include "radioframe/scramble.hpp"
#include "radioframe/usage.hpp"
#include "shell.hpp"

namespace rf = radioframe;

namespace {

using Text = std::array<char, rf::text_capacity(rf::SCRAMBLECODEC_MAX_INPUT)>;
using Frame = std::array<std::uint8_t, rf::SCRAMBLECODEC_FRAME_CAPACITY>;
static_assert(rf::SCRAMBLECODEC_FRAME_CAPACITY >= rf::FRAME_MIN_CAPACITY);

// Zeroes the check sequence: the last two bytes, or the only one of a one-byte frame.
void clear_check_sequence(Frame& frame, std::int32_t n)
{
    frame[static_cast<std::size_t>(n - 1)] = 0;
    if (n >= 2) {
        frame[static_cast<std::size_t>(n - 2)] = 0;
    }
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        rf::print_usage(argc > 0 ? argv[0] : nullptr);
        return shell::finish(shell::STATUS_OK);
    }
    const std::string_view input = argv[2];
    if (input.size() < rf::SCRAMBLECODEC_MIN_INPUT || input.size() > rf::SCRAMBLECODEC_MAX_INPUT) {
        return shell::STATUS_BAD_LENGTH;
    }

    Text text{};
    Frame raw{};
    Frame plain{};
    const bool decoding = argv[1][0] == 'd';
    Frame& source = decoding ? raw : plain;
    Frame& target = decoding ? plain : raw;

    const std::int32_t n = rf::bitstring_to_bytes(input, source);
    target = source;
    if (decoding) {
        rf::descramble_payload(raw, plain, n);
    } else {
        rf::scramble_payload(plain, raw, n);
    }
    clear_check_sequence(target, n);

    rf::bytes_to_bitstring(target, n, text);
    std::fwrite(text.data(), 1, 8 * static_cast<std::size_t>(n), stdout);
    return shell::finish(shell::STATUS_OK);
}
