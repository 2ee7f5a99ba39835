// framecodec -- finds a frame behind its sync pattern and decodes or encodes it.
//
// Decoding: remove the whitening, verify the check sequence over the
// scrambled bytes, descramble, and print the plain frame with a fresh check
// sequence, or with D0 0F in its place when the received one was wrong.
// Encoding: scramble, append the check sequence over the scrambled bytes,
// whiten, and print the bits to send, their last character again and a
// newline. Either way the lead-in in front of the preamble is printed as
// whole "1010" nibbles, and a capture without a sync pattern prints nothing.
#include <array>
#include <cstdint>
#include <cstdio>
#include <string_view>

#include "radioframe/frame.hpp"
#include "radioframe/limits.hpp"
#include "radioframe/print.hpp"
#include "shell.hpp"

namespace rf = radioframe;

namespace {

// The printed text: at most the input, one repeated character, and the newline.
using Text = std::array<char, rf::limits::text_capacity(rf::limits::FRAMECODEC_MAX_INPUT) + 1>;
using Frame = std::array<std::uint8_t, rf::frame_capacity(rf::limits::FRAMECODEC_MAX_INPUT)>;
static_assert(rf::frame_capacity(rf::limits::FRAMECODEC_MAX_INPUT) ==
              rf::limits::FRAMECODEC_FRAME_CAPACITY);

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        rf::print_usage(argc > 0 ? argv[0] : nullptr);
        return shell::finish(shell::STATUS_OK);
    }
    const std::string_view input = argv[2];
    if (input.size() < rf::limits::FRAMECODEC_MIN_INPUT ||
        input.size() > rf::limits::FRAMECODEC_MAX_INPUT) {
        return shell::STATUS_BAD_LENGTH;
    }
    // Left unfilled: every step reads only what was written before it, and
    // the buffers are large next to a typical frame.
    Text text;
    Frame frame;
    Frame work;

    std::size_t size = 0;
    if (argv[1][0] == 'd') {
        size = rf::write_decoded_text(rf::decode_frame(input, frame, work), frame, text);
    } else {
        const rf::EncodedFrame encoded = rf::encode_frame(input, frame, work);
        size = rf::write_encoded_text(encoded, frame, text);
        if (size > 0) {
            text[size++] = '\n';
        }
    }
    std::fwrite(text.data(), 1, size, stdout);
    return shell::finish(shell::STATUS_OK);
}
