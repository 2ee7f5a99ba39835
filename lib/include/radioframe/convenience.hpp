// convenience.hpp -- the library for callers who do not manage buffers.
//
// Each function takes text or bytes and returns a std::string or a
// std::vector, built on the buffer functions of the other headers, so it
// gives exactly what those give and what the programs print for an input
// they accept. The programs' accepted input lengths are the programs' own
// policy and are not applied here. A text that does not parse throws
// std::invalid_argument whose what() is radioframe's message for it. These
// functions allocate, and may throw std::bad_alloc; nothing else in the
// library does.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "radioframe/scanner.hpp"

namespace radioframe {

// What framecodec d / framecodec e print for the bit text, without the
// encoder's final newline; empty when no sync pattern is accepted.
std::string decode(std::string_view capture);
std::string encode(std::string_view frame_text);

// What scramblecodec d / e print.
std::string descramble(std::string_view bits);
std::string scramble(std::string_view bits);

// What stuffcodec d / e and chipcodec d / e print.
std::string unstuff(std::string_view bits);
std::string stuff(std::string_view bits);
std::string expand(std::string_view bits);
std::string collapse(std::string_view bits);

// The bits to send of the frame whose bytes from the length byte on are
// `body`, as radioframe build prints them.
std::string build(std::span<const std::uint8_t> body);

// Bit text from hex ("0x" and spaces allowed) and from an rtl_433 bit row
// "{N}HEX". Throws with the parse error's message.
std::string parse_hex(std::string_view text);
std::string parse_rows(std::string_view text);

// The frame of one capture, as radioframe inspect reports it when decode's
// sync search finds it. With no sync pattern that the search accepts,
// preamble_at is -1 and the rest is empty (radioframe inspect then shows a
// frame behind an exact sync pattern all the same, as decode_finds false).
struct InspectedFrame {
    std::int64_t preamble_at = -1;
    std::int32_t bytes = 0;
    std::optional<std::uint8_t> length_byte;  // none for a frame of 8 bytes
    std::vector<std::uint8_t> payload;
    std::uint16_t check_received = 0;
    std::uint16_t check_computed = 0;
    bool valid = false;
    std::vector<std::uint8_t> frame;  // the plain frame as framecodec decodes it
};
InspectedFrame inspect(std::string_view capture);

// One frame the scanner found, with its own copy of the bytes.
struct FoundFrame {
    std::uint64_t offset = 0;
    std::int32_t preamble_bits = 0;
    std::int32_t sync_errors = 0;
    std::int32_t bytes = 0;
    std::optional<std::uint8_t> length_byte;
    std::optional<std::uint32_t> check_received;  // none when not received (or without a check)
    std::optional<std::uint32_t> check_computed;  // as wide as the format's check
    bool valid = false;
    bool truncated = false;
    std::vector<std::uint8_t> payload;
    std::vector<std::uint8_t> frame;
};

// A copy of a frame the scanner reported.
FoundFrame found_frame(const ScannedFrame& frame);

// Every frame in `bits`, a whole input written as `form`. Throws for
// settings out of range.
std::vector<FoundFrame> scan(std::span<const std::uint8_t> bits, BitForm form = BitForm::text,
                             const ScanSettings& settings = {});

}  // namespace radioframe
