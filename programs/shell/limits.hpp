// limits.hpp -- the input lengths the programs accept, and the buffers built from them.
//
// This is the programs' policy, not the library's: the library takes input
// of any length and sizes buffers by its capacity functions. framecodec and
// scramblecodec refuse a bit sequence outside their range (and radioframe
// refuses such a record); every other program takes any length.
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

namespace radioframe {

// framecodec accepts 4 to 65536 characters; its frames hold up to 8192 bytes.
inline constexpr std::int32_t FRAMECODEC_MIN_INPUT = 4;
inline constexpr std::int32_t FRAMECODEC_MAX_INPUT = 65536;
inline constexpr std::size_t FRAMECODEC_FRAME_CAPACITY = FRAMECODEC_MAX_INPUT / BITS_PER_BYTE;

// scramblecodec accepts 4 to 2048 characters; its frames hold 256 bytes.
inline constexpr std::int32_t SCRAMBLECODEC_MIN_INPUT = 4;
inline constexpr std::int32_t SCRAMBLECODEC_MAX_INPUT = 2048;
inline constexpr std::size_t SCRAMBLECODEC_FRAME_CAPACITY = SCRAMBLECODEC_MAX_INPUT / BITS_PER_BYTE;

// Room for `max_input` characters and their terminator.
constexpr std::size_t text_capacity(std::int32_t max_input)
{
    return static_cast<std::size_t>(max_input) + 1;
}

}  // namespace radioframe
