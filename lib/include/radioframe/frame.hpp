// frame.hpp -- the frame pipeline: decode, encode and build a whole frame.
//
// The layout of a frame (layout.hpp, included here) says where its parts
// stand. A capture is bit text that holds lead-in characters, then the frame
// from its preamble on; the frame's extent is the text's, cut to whole bytes.
//
// decode_frame and encode_frame are the two directions of framecodec, and
// build_frame makes the bits to send of a frame's bytes. They print nothing
// and allocate nothing: the caller passes two byte buffers, one for the
// result and one to work in, of the capacity given beside each function.
// A buffer smaller than that gets a result whose `too_small` is set and
// whose other fields say "no frame", and nothing is written into either
// buffer. The text functions return 0 for a text buffer too small.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "radioframe/layout.hpp"

namespace radioframe {

// What decoding a capture found. With no sync pattern accepted, or buffers
// too small, preamble_at is -1 and the other fields are zero (but too_small).
struct DecodedFrame {
    std::int32_t preamble_at = -1;     // index of the first preamble character in the capture
    std::int32_t lead_in_nibbles = 0;  // "1010" nibbles printed for the characters before it
    std::int32_t bytes = 0;            // n, the frame's size: at least 8
    std::uint16_t check_received = 0;  // bytes n-2 and n-1 as received (after de-whitening)
    std::uint16_t check_computed = 0;  // the check sequence over the received scrambled bytes
    bool valid = false;                // the two agree
    bool too_small = false;            // a buffer was too small: nothing was written
};

// Finds the frame in `capture`, removes the whitening, checks the check
// sequence over the received bytes and descrambles the payload. `plain`
// receives the frame's n bytes exactly as framecodec prints them: the plain
// frame with a fresh check sequence over its plain bytes, or with D0 0F when
// the check failed. `work` is scratch space. Both hold
// frame_capacity(capture.size()) bytes.
DecodedFrame decode_frame(std::string_view capture, std::span<std::uint8_t> plain,
                          std::span<std::uint8_t> work);

// What encoding a plain frame made. With no sync pattern accepted, or
// buffers too small, preamble_at is -1 and the other fields are zero (but
// too_small).
struct EncodedFrame {
    std::int32_t preamble_at = -1;
    std::int32_t lead_in_nibbles = 0;
    std::int32_t bytes = 0;
    bool too_small = false;  // a buffer was too small: nothing was written
};

// Finds the frame in `frame_text` (the plain frame behind its sync pattern,
// two placeholder bytes at the end), scrambles the payload, puts the check
// sequence over the scrambled bytes into the last two bytes and whitens.
// `on_air` receives the n bytes to send; `work` is scratch space. Both hold
// frame_capacity(frame_text.size()) bytes.
EncodedFrame encode_frame(std::string_view frame_text, std::span<std::uint8_t> on_air,
                          std::span<std::uint8_t> work);

// Builds the frame whose bytes from the length byte on are `body` and
// encodes it: what encode_frame makes of the plain frame that
// build_plain_frame writes, with no text in between. `on_air` receives the
// n = built_frame_size(body.size()) bytes to send, `work` the plain frame;
// both hold built_frame_capacity(body.size()) bytes. The result stands at
// 0 with no lead-in, so write_encoded_text prints it as radioframe build does.
EncodedFrame build_frame(std::span<const std::uint8_t> body, std::span<std::uint8_t> on_air,
                         std::span<std::uint8_t> work);

// Characters framecodec prints for a decoded frame, and for an encoded one
// without its final newline (the last character is repeated); 0 when no
// sync pattern was accepted (or for fields no decoding or encoding makes).
std::size_t decoded_text_size(const DecodedFrame& frame);
std::size_t encoded_text_size(const EncodedFrame& frame);

// Writes what framecodec prints for the frame, without the encoder's final
// newline, into `text`, which holds at least the size above plus one
// character (a NUL follows the text); `plain` or `on_air` holds the frame's
// bytes. Returns the size; 0, with nothing written, when `text` is smaller
// or the bytes buffer holds fewer than frame.bytes.
std::size_t write_decoded_text(const DecodedFrame& frame, std::span<const std::uint8_t> plain,
                               std::span<char> text);
std::size_t write_encoded_text(const EncodedFrame& frame, std::span<const std::uint8_t> on_air,
                               std::span<char> text);

}  // namespace radioframe
