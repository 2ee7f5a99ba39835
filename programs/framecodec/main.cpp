// framecodec -- finds a frame behind its sync pattern and decodes or encodes it.
//
// Decoding: remove the whitening, verify the check sequence over the
// scrambled bytes, descramble, and print the plain frame with a fresh check
// sequence, or with D0 0F in its place when the received one was wrong.
// Encoding: scramble, append the check sequence over the scrambled bytes,
// whiten, and print the bits to send, their last character again and a
// newline. Either way the lead-in in front of the preamble is printed as
// whole "1010" nibbles.
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <span>
#include <string_view>

#include "radioframe/radioframe.hpp"

namespace rf = radioframe;

namespace {

// The preamble and the sync pattern stay as they are; the whitening starts behind them.
constexpr std::size_t WHITENED_FROM_BYTE =
    (static_cast<std::size_t>(rf::PREAMBLE_LENGTH) + rf::SYNC_PATTERN.size()) / 8;

using Text =
    std::array<char, rf::text_capacity(rf::FRAMECODEC_MAX_INPUT) + 1>;  // + repeated character
using Frame = std::array<std::uint8_t, rf::FRAMECODEC_FRAME_CAPACITY>;
static_assert(rf::FRAMECODEC_FRAME_CAPACITY >= rf::FRAME_MIN_CAPACITY);

void put_check_sequence(Frame& frame, std::int32_t n, std::uint16_t value)
{
    frame[static_cast<std::size_t>(n - 2)] = static_cast<std::uint8_t>(value >> 8);
    frame[static_cast<std::size_t>(n - 1)] = static_cast<std::uint8_t>(value & 0xFF);
}

// Makes the bytes from n up to FRAME_MIN_CAPACITY zero, as the scrambling of a
// short frame reads them, and returns how many bytes of `frame` the steps read:
// n or FRAME_MIN_CAPACITY. Nothing beyond is ever read, so the rest of the
// 8 KiB buffer is never filled.
std::size_t clear_beyond(Frame& frame, std::int32_t n)
{
    const auto used = static_cast<std::size_t>(n);
    if (used >= rf::FRAME_MIN_CAPACITY) {
        return used;
    }
    std::memset(frame.data() + used, 0, rf::FRAME_MIN_CAPACITY - used);
    return rf::FRAME_MIN_CAPACITY;
}

// The whitened bytes of an n-byte frame.
std::span<std::uint8_t> whitened_region(Frame& frame, std::int32_t n)
{
    return std::span(frame).first(static_cast<std::size_t>(n)).subspan(WHITENED_FROM_BYTE);
}

// The whitening is removed from the bytes, not from the capture's text: the
// result is the same for any character, and the capture is never copied.
void decode(std::string_view capture, Text& text, Frame& raw, Frame& plain)
{
    const std::int32_t n = rf::bitstring_to_bytes(capture, raw);
    rf::xor_lfsr_bytes(whitened_region(raw, n));
    std::memcpy(plain.data(), raw.data(), clear_beyond(raw, n));

    const std::uint16_t received = rf::crc(rf::checked_region(raw, n));
    const bool valid = raw[static_cast<std::size_t>(n - 2)] == (received >> 8) &&
                       raw[static_cast<std::size_t>(n - 1)] == (received & 0xFF);
    rf::descramble_payload(raw, plain, n);
    // D0 0F marks a frame whose check sequence did not match.
    put_check_sequence(plain, n, valid ? rf::crc(rf::checked_region(plain, n)) : 0xD00F);

    rf::bytes_to_bitstring(plain, n, text);
    std::fwrite(text.data(), 1, 8 * static_cast<std::size_t>(n), stdout);
}

void encode(std::string_view frame_text, Text& text, Frame& raw, Frame& plain)
{
    // The input's two check-sequence bytes are placeholders; their values are ignored.
    const std::int32_t n = rf::bitstring_to_bytes(frame_text, plain);
    std::memcpy(raw.data(), plain.data(), clear_beyond(plain, n));
    rf::scramble_payload(plain, raw, n);
    put_check_sequence(raw, n, rf::crc(rf::checked_region(raw, n)));
    rf::xor_lfsr_bytes(whitened_region(raw, n));

    rf::bytes_to_bitstring(raw, n, text);
    const std::size_t bits = 8 * static_cast<std::size_t>(n);
    text[bits] = text[bits - 1];
    text[bits + 1] = '\n';
    std::fwrite(text.data(), 1, bits + 2, stdout);
}

int finish(int status) { return std::fflush(stdout) != 0 || std::ferror(stdout) != 0 ? 1 : status; }

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        rf::print_usage(argc > 0 ? argv[0] : nullptr);
        return finish(0);
    }
    const std::string_view input = argv[2];
    if (input.size() < rf::FRAMECODEC_MIN_INPUT || input.size() > rf::FRAMECODEC_MAX_INPUT) {
        return -1;
    }
    const std::int32_t start = rf::find_preamble_start_in_bit(input);
    if (start < 0) {
        return 0;
    }
    // Whole bytes from the first preamble character on; the search guarantees at least 8.
    const std::size_t from = static_cast<std::size_t>(start);
    const std::size_t length = (input.size() - from) / 8 * 8;

    const std::string_view frame_text(input.data() + from, length);
    // Left unfilled: every step reads only characters and bytes written before
    // it, and the buffers are large next to a typical frame.
    Text text;
    Frame raw;
    Frame plain;

    rf::print_preamble_nibbles(start / 4);
    if (argv[1][0] == 'd') {
        decode(frame_text, text, raw, plain);
    } else {
        encode(frame_text, text, raw, plain);
    }
    return finish(0);
}
