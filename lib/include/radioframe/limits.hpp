// limits.hpp -- the input lengths that the programs accept, why, and the buffers built from them.
//
// This is a policy of the programs and of the callers that answer as they do
// (radioframe, the Python module, the workbench), not a limit of the
// library: every other function of the library takes input of any length and
// sizes its buffers by its capacity functions.
//
// framecodec and scramblecodec refuse a bit sequence outside their range, so
// that each can work in fixed buffers on the stack, with no heap and a
// start-up as cheap as C's; radioframe refuses such a record as they would
// refuse it as their argument, and the Python module raises for it. Every
// other program takes any length.
//
// A program's working text holds its longest accepted input and the
// terminating NUL; the conversion into bytes never reads past its text, so
// no padding is needed behind it. A frame buffer holds the longest frame such
// a text can make, and never less than the bytes that the payload scrambling
// touches in short frames.
#pragma once

#include <cstddef>
#include <cstdint>

#include "radioframe/bittext.hpp"

namespace radioframe::limits {

// framecodec accepts 4 to 65536 characters; its frames hold up to 8192 bytes.
inline constexpr std::int32_t FRAMECODEC_MIN_INPUT = 4;
inline constexpr std::int32_t FRAMECODEC_MAX_INPUT = 65536;
inline constexpr std::size_t FRAMECODEC_FRAME_CAPACITY = FRAMECODEC_MAX_INPUT / BITS_PER_BYTE;

// scramblecodec accepts 4 to 2048 characters; its frames hold 256 bytes.
inline constexpr std::int32_t SCRAMBLECODEC_MIN_INPUT = 4;
inline constexpr std::int32_t SCRAMBLECODEC_MAX_INPUT = 2048;
inline constexpr std::size_t SCRAMBLECODEC_FRAME_CAPACITY = SCRAMBLECODEC_MAX_INPUT / BITS_PER_BYTE;

// The lengths of bit text that a program takes as its argument, in characters.
struct AcceptedLengths {
    std::size_t shortest;
    std::size_t longest;
};

// framecodec's (decode, encode), scramblecodec's (descramble, scramble), and
// those of the programs that check none (0 to SIZE_MAX).
inline constexpr AcceptedLengths FRAMECODEC_LENGTHS = {FRAMECODEC_MIN_INPUT, FRAMECODEC_MAX_INPUT};
inline constexpr AcceptedLengths SCRAMBLECODEC_LENGTHS = {SCRAMBLECODEC_MIN_INPUT,
                                                          SCRAMBLECODEC_MAX_INPUT};
inline constexpr AcceptedLengths ANY_LENGTH = {0, SIZE_MAX};

// Whether `lengths` takes bit text of `size` characters.
constexpr bool accepts(const AcceptedLengths& lengths, std::size_t size)
{
    return size >= lengths.shortest && size <= lengths.longest;
}

// Room for `max_input` characters and their terminator.
constexpr std::size_t text_capacity(std::int32_t max_input)
{
    return static_cast<std::size_t>(max_input) + 1;
}

}  // namespace radioframe::limits
