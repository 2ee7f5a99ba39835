#include "radioframe/frame.hpp"

#include <cstring>

#include "radioframe/bittext.hpp"
#include "radioframe/crc.hpp"
#include "radioframe/scramble.hpp"
#include "radioframe/sync.hpp"
#include "radioframe/whitening.hpp"

#include "plain_frame.hpp"

namespace radioframe {
namespace {

constexpr std::string_view NIBBLE = "1010";

struct Located {
    std::int32_t start;     // first preamble character, or -1
    std::string_view text;  // the frame's whole bytes from there on
};

Located locate_frame(std::string_view capture)
{
    const std::int32_t start = find_preamble_start_in_bit(capture);
    if (start < 0) {
        return {-1, {}};
    }
    // Whole bytes from the first preamble character on; the search guarantees at least 8.
    const auto from = static_cast<std::size_t>(start);
    return {start, capture.substr(from, (capture.size() - from) / 8 * 8)};
}

// Makes the bytes from n up to FRAME_MIN_CAPACITY zero, as the scrambling of a
// short frame reads them, and returns how many bytes of `frame` the steps
// read: n or FRAME_MIN_CAPACITY. Nothing beyond is ever read, so the rest of
// a large buffer is never filled.
std::size_t clear_beyond(std::span<std::uint8_t> frame, std::int32_t n)
{
    const auto used = static_cast<std::size_t>(n);
    if (used >= FRAME_MIN_CAPACITY) {
        return used;
    }
    std::memset(frame.data() + used, 0, FRAME_MIN_CAPACITY - used);
    return FRAME_MIN_CAPACITY;
}

// The whitened bytes of an n-byte frame.
std::span<std::uint8_t> whitened_region(std::span<std::uint8_t> frame, std::int32_t n)
{
    return frame.first(static_cast<std::size_t>(n)).subspan(WHITENED_FROM_BYTE);
}

std::size_t write_nibbles(std::int32_t count, std::span<char> text)
{
    std::size_t at = 0;
    for (std::int32_t i = 0; i < count; ++i, at += NIBBLE.size()) {
        std::memcpy(text.data() + at, NIBBLE.data(), NIBBLE.size());
    }
    return at;
}

// Encodes the n-byte plain frame in `plain` into `on_air`: scrambles the
// payload, puts the check sequence over the scrambled bytes into the last two
// bytes and whitens. Both hold max(n, FRAME_MIN_CAPACITY) bytes.
void encode_bytes(std::span<std::uint8_t> plain, std::int32_t n, std::span<std::uint8_t> on_air)
{
    std::memcpy(on_air.data(), plain.data(), clear_beyond(plain, n));
    scramble_payload(plain, on_air, n);
    write_check_sequence(on_air, n, crc(checked_region(on_air, n)));
    xor_lfsr_bytes(whitened_region(on_air, n));
}

// Whether both buffers hold `capacity` bytes.
bool hold(std::span<const std::uint8_t> first, std::span<const std::uint8_t> second,
          std::size_t capacity)
{
    return first.size() >= capacity && second.size() >= capacity;
}

}  // namespace

FrameCheck check_and_descramble(std::span<const std::uint8_t> raw, std::span<std::uint8_t> plain,
                                std::int32_t n)
{
    FrameCheck check;
    check.received = read_check_sequence(raw, n);
    check.computed = crc(checked_region(raw, n));
    check.valid = check.received == check.computed;
    descramble_payload(raw, plain, n);
    write_check_sequence(plain, n,
                         check.valid ? crc(checked_region(plain, n)) : CHECK_FAILED_MARKER);
    return check;
}

// The whitening is removed from the bytes, not from the capture's text: the
// result is the same for any character, and the capture is never copied.
DecodedFrame decode_frame(std::string_view capture, std::span<std::uint8_t> plain,
                          std::span<std::uint8_t> work)
{
    if (!hold(plain, work, frame_capacity(capture.size()))) {
        DecodedFrame too_small;
        too_small.too_small = true;
        return too_small;
    }
    const Located frame = locate_frame(capture);
    if (frame.start < 0) {
        return {};
    }
    const std::span<std::uint8_t> raw = work;

    const std::int32_t n = bitstring_to_bytes(frame.text, raw);
    xor_lfsr_bytes(whitened_region(raw, n));
    std::memcpy(plain.data(), raw.data(), clear_beyond(raw, n));

    const FrameCheck check = check_and_descramble(raw, plain, n);
    DecodedFrame result;
    result.preamble_at = frame.start;
    result.lead_in_nibbles = frame.start / 4;
    result.bytes = n;
    result.check_received = check.received;
    result.check_computed = check.computed;
    result.valid = check.valid;
    return result;
}

EncodedFrame encode_frame(std::string_view frame_text, std::span<std::uint8_t> on_air,
                          std::span<std::uint8_t> work)
{
    if (!hold(on_air, work, frame_capacity(frame_text.size()))) {
        EncodedFrame too_small;
        too_small.too_small = true;
        return too_small;
    }
    const Located frame = locate_frame(frame_text);
    if (frame.start < 0) {
        return {};
    }
    // The input's two check-sequence bytes are placeholders; their values are ignored.
    const std::int32_t n = bitstring_to_bytes(frame.text, work);
    encode_bytes(work, n, on_air);
    return {frame.start, frame.start / 4, n, false};
}

// The plain frame's text would be found at 0 by the sync search: its
// preamble, all "10", holds no part of the pattern, and the pattern follows it.
EncodedFrame build_frame(std::span<const std::uint8_t> body, std::span<std::uint8_t> on_air,
                         std::span<std::uint8_t> work)
{
    if (!hold(on_air, work, built_frame_capacity(body.size()))) {
        EncodedFrame too_small;
        too_small.too_small = true;
        return too_small;
    }
    const auto n = static_cast<std::int32_t>(build_plain_frame(body, work));
    encode_bytes(work, n, on_air);
    return {0, 0, n, false};
}

std::size_t decoded_text_size(const DecodedFrame& frame)
{
    if (frame.preamble_at < 0 || frame.lead_in_nibbles < 0 || frame.bytes < 0) {
        return 0;
    }
    return NIBBLE.size() * static_cast<std::size_t>(frame.lead_in_nibbles) +
           8 * static_cast<std::size_t>(frame.bytes);
}

std::size_t encoded_text_size(const EncodedFrame& frame)
{
    if (frame.preamble_at < 0 || frame.lead_in_nibbles < 0 || frame.bytes <= 0) {
        return 0;
    }
    // The last character is sent twice.
    return NIBBLE.size() * static_cast<std::size_t>(frame.lead_in_nibbles) +
           8 * static_cast<std::size_t>(frame.bytes) + 1;
}

std::size_t write_decoded_text(const DecodedFrame& frame, std::span<const std::uint8_t> plain,
                               std::span<char> text)
{
    const std::size_t size = decoded_text_size(frame);
    if (size == 0 || text.size() <= size || plain.size() < static_cast<std::size_t>(frame.bytes)) {
        return 0;
    }
    const std::size_t at = write_nibbles(frame.lead_in_nibbles, text);
    bytes_to_bitstring(plain, frame.bytes, text.subspan(at));
    return size;
}

std::size_t write_encoded_text(const EncodedFrame& frame, std::span<const std::uint8_t> on_air,
                               std::span<char> text)
{
    const std::size_t size = encoded_text_size(frame);
    if (size == 0 || text.size() <= size || on_air.size() < static_cast<std::size_t>(frame.bytes)) {
        return 0;
    }
    const std::size_t at = write_nibbles(frame.lead_in_nibbles, text);
    bytes_to_bitstring(on_air, frame.bytes, text.subspan(at));
    text[size - 1] = text[size - 2];
    text[size] = '\0';
    return size;
}

}  // namespace radioframe
