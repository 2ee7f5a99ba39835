/*
 * Reads and writes a frame's check sequence, hands out views of its checked bytes and payload, and
 * lays out a new frame around a body. The accessors take the frame length n apart from the span's
 * size and test both before they index. A frame from build_plain_frame carries a zero check
 * sequence, which write_check_sequence can then replace.
 */
#include "radioframe/layout.hpp"

#include <cstring>

namespace radioframe {
namespace {

// Whether an n-byte frame with at least `least` bytes lies inside `frame`.
bool holds(std::size_t frame_size, std::int32_t n, std::int32_t least)
{
    // The lower bound comes first: with a positive `least` it turns a negative n away before the
    // cast could make it huge.
    return n >= least && static_cast<std::size_t>(n) <= frame_size;
}

}  // namespace

std::uint16_t read_check_sequence(std::span<const std::uint8_t> frame, std::int32_t n)
{
    if (!holds(frame.size(), n, CHECK_SEQUENCE_BYTES)) {
        return 0;
    }
    const auto at = static_cast<std::size_t>(n - CHECK_SEQUENCE_BYTES);
    // High byte first: D0 0F reads as 0xD00F.
    return static_cast<std::uint16_t>(frame[at] << 8 | frame[at + 1]);
}

bool write_check_sequence(std::span<std::uint8_t> frame, std::int32_t n, std::uint16_t value)
{
    if (!holds(frame.size(), n, CHECK_SEQUENCE_BYTES)) {
        return false;
    }
    const auto at = static_cast<std::size_t>(n - CHECK_SEQUENCE_BYTES);
    frame[at] = static_cast<std::uint8_t>(value >> 8);
    frame[at + 1] = static_cast<std::uint8_t>(value & 0xFF);
    return true;
}

std::span<const std::uint8_t> checked_region(std::span<const std::uint8_t> frame, std::int32_t n)
{
    constexpr std::int32_t first = LENGTH_BYTE;
    // The extra 1 asks for at least one byte ahead of the check sequence.
    if (!holds(frame.size(), n, first + CHECK_SEQUENCE_BYTES + 1)) {
        return {};
    }
    return frame.subspan(first, static_cast<std::size_t>(n - first - CHECK_SEQUENCE_BYTES));
}

std::span<const std::uint8_t> payload_region(std::span<const std::uint8_t> frame, std::int32_t n)
{
    constexpr std::int32_t first = LENGTH_BYTE + 1;
    if (!holds(frame.size(), n, first + CHECK_SEQUENCE_BYTES + 1)) {
        return {};
    }
    return frame.subspan(first, static_cast<std::size_t>(n - first - CHECK_SEQUENCE_BYTES));
}

std::size_t build_plain_frame(std::span<const std::uint8_t> body, std::span<std::uint8_t> frame)
{
    const std::size_t size = built_frame_size(body.size());
    if (frame.size() < size) {
        return 0;
    }
    std::memset(frame.data(), PREAMBLE_BYTE, PREAMBLE_BYTES);
    std::memcpy(frame.data() + PREAMBLE_BYTES, SYNC_WORD.data(), SYNC_WORD.size());
    // An empty span may hold a null pointer, which memcpy must not get even for zero bytes.
    if (!body.empty()) {
        std::memcpy(frame.data() + LENGTH_BYTE, body.data(), body.size());
    }
    std::memset(frame.data() + size - CHECK_SEQUENCE_BYTES, 0, CHECK_SEQUENCE_BYTES);
    return size;
}

}  // namespace radioframe
