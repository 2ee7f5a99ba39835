// plain_frame.hpp -- the last step of decoding, which the pipeline and the
// frame scanner share. Private to the library; not installed.
#pragma once

#include <cstdint>
#include <span>

namespace radioframe {

// What the check of a received frame found.
struct FrameCheck {
    std::uint16_t received = 0;  // bytes n-2 and n-1 as received
    std::uint16_t computed = 0;  // the check sequence over the received bytes 8 to n-3
    bool valid = false;          // the two agree
};

// Checks the check sequence of the de-whitened n-byte frame `raw` over its
// received bytes, and makes `plain`, which already holds a copy of `raw`,
// the plain frame as framecodec prints it: the payload descrambled, the last
// two bytes the fresh check sequence or D0 0F when the check failed. Both
// hold at least n and FRAME_MIN_CAPACITY bytes: the caller's promise.
FrameCheck check_and_descramble(std::span<const std::uint8_t> raw, std::span<std::uint8_t> plain,
                                std::int32_t n);

}  // namespace radioframe
