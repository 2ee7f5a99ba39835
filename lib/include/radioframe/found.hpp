// found.hpp -- a frame that the scanner found, written as a row for people
// and as a JSON object for scripts, as radioframe scan writes them.
//
// A row: "FILE:LINE  at OFFSET  preamble P  sync errors K  N bytes  length LL
// check RRRR computed CCCC  ok  payload HEX", the verdict ok, BAD or
// truncated (coloured for a terminal where asked), "--" and "----" for
// what a truncated frame did not receive, and rtl_433's time and levels
// behind ("  rssi -4.4", control characters shown as '?'). An object:
// {"file", "line", ["row"], "offset", "preamble_bits", "sync_errors",
// "bytes", "length_byte", "payload", "check_received", "check_computed",
// "valid", "truncated", "frame"} and rtl_433's time and levels under its
// names; hex in lowercase, null for what was not received, "line" null for
// a stream. Neither ends with a line end.
//
// The frame is the scanner's own record of it (ScannedFrame); a caller that
// keeps frames keeps them as convenience.hpp's FoundFrame. Nothing here
// allocates: both writers write into the caller's buffer and check its size
// first.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "radioframe/rtl433.hpp"
#include "radioframe/scanner.hpp"

namespace radioframe {

// Where a frame was found, as its row and its object name it.
struct FoundPlace {
    std::string_view file;       // as the row shows it
    std::string_view file_json;  // the same name as a quoted JSON string
    std::size_t line = 0;        // from 1; 0 for a stream, which has none
    std::size_t row = 0;         // from 1 for a row of a line of rows; 0 for none
    // rtl_433's time and levels that came with the frame's row, or null.
    const std::array<Rtl433Value, RTL433_LEVELS>* levels = nullptr;
};

// How a frame is written: the bytes of its check sequence (2 under the
// default format, 0 to 4 under another), and for a row whether its verdict
// is coloured for a terminal.
struct FoundStyle {
    std::size_t check_bytes = 2;
    bool colour = false;
};

// The members of a found frame's JSON object, in the order write_found_json
// writes them ("row" only for a row of a line of rows); rtl_433's time and
// levels follow under rtl_433's names. A caller that gives the frame as
// such an object in its own terms (the Python module's as_dict) names its
// members by found_json_key, so that the two cannot drift apart.
enum class FoundKey : std::uint8_t {
    file,
    line,
    row,
    offset,
    preamble_bits,
    sync_errors,
    bytes,
    length_byte,
    payload,
    check_received,
    check_computed,
    valid,
    truncated,
    frame,
};

inline constexpr std::size_t FOUND_KEYS = 14;

// The names of the members, by FoundKey.
inline constexpr std::array<std::string_view, FOUND_KEYS> FOUND_JSON_KEYS = {
    "file",           "line",  "row",         "offset",  "preamble_bits",
    "sync_errors",    "bytes", "length_byte", "payload", "check_received",
    "check_computed", "valid", "truncated",   "frame",
};

// The name of member `key` in a found frame's JSON object.
constexpr std::string_view found_json_key(FoundKey key)
{
    return FOUND_JSON_KEYS[static_cast<std::size_t>(key)];
}

// Characters that write_found_row and write_found_json write at the most
// for `frame` at `place`.
std::size_t found_text_capacity(const ScannedFrame& frame, const FoundPlace& place);

// Writes the row of `frame` at `place` into `text`, which holds
// found_text_capacity(frame, place) characters. Returns its size, 0 when
// `text` holds fewer.
std::size_t write_found_row(const ScannedFrame& frame, const FoundPlace& place,
                            const FoundStyle& style, std::span<char> text);

// Writes the JSON object of `frame` at `place` into `text`, as for write_found_row.
std::size_t write_found_json(const ScannedFrame& frame, const FoundPlace& place,
                             const FoundStyle& style, std::span<char> text);

}  // namespace radioframe
