// rtl433.hpp -- rtl_433's output, line by line, as it prints it, into bit rows.
//
// rtl_433 prints the bits it demodulated in these forms, each read here
// unchanged:
//   - its JSON lines (-F json): each entry of "rows" ({"len": N, "data":
//     HEX}) is a row; where there are none, each entry of "codes" ("{N}HEX");
//   - its CSV (-F csv): a header line naming the columns, then a line a
//     event, the rows in its "codes" column apart by ';' (a line with the
//     header's columns that does not read as JSON is CSV, even where it
//     starts with '{', as it does when "codes" is the first column);
//   - its text output (-F kv): a "codes : {N}HEX, {N}HEX ..." line;
//   - its bit buffer as its analyzer and verbose output print it:
//     "[00] {176} aa aa ... : 10101010 ...", N right-aligned in two places
//     ("{ 8}"), the bits behind the colon (left out for long rows)
//     repeating the hex; the row is the number in brackets plus one.
// Every other line (headers, "time :" and "model :" lines, separators,
// blank lines) holds no row.
//
// Verbose rtl_433 (-vv, -vvv, -A) prints the bit buffer of a transmission on
// standard error, once or twice, beside the decoded output of the same
// transmission on standard output; the two come together in either order.
// Decoded output (a JSON line, a "codes" line, a CSV line) is what counts:
//   - a bit buffer's rows stand in for it only until decoded output is seen,
//     and the decoded rows that repeat such a stand-in's bits are then not
//     counted again;
//   - a bit buffer printed again right behind itself (the same rows, no
//     new package between) gives no rows the second time;
//   - once decoded output was seen, bit buffers give no rows.
// Rows that repeat the bits of the rows before them in decoded output are
// repeats that a device sent, and count.
//
// With -M level and -M time rtl_433 adds the time and the signal's levels to
// each event: the JSON and CSV forms give them on the line of the rows,
// and they are handed back with the rows.
//
// Nothing here allocates: the rows are views into the line, written into
// the caller's span, and the reader's state across lines is plain data.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "radioframe/rows.hpp"

namespace radioframe {

// One row of a line, as its text stands there: a bit row, whose `length`
// is JSON's "len" where the line gave it apart from the hex.
using Rtl433Row = BitRow;

// What a line of rtl_433's output is.
enum class Rtl433Form : std::uint8_t {
    none,        // no row in it: a banner, a separator, another field's line
    json,        // a JSON line (-F json)
    csv_header,  // the CSV header (-F csv): its columns are remembered
    csv,         // a CSV line under that header
    codes,       // the "codes :" line of the text output
    bit_buffer,  // a row of a bit buffer, "[NN] {N} ..."
};

// The time and levels that rtl_433 adds with -M time and -M level, in the
// order it prints them.
enum class Rtl433Level : std::uint8_t { time, mod, freq, freq1, freq2, rssi, snr, noise };
inline constexpr std::size_t RTL433_LEVELS = 8;

// The key rtl_433 gives `level`: "time", "mod", "freq", ...
std::string_view rtl433_level_name(Rtl433Level level);

// One level as the line gave it: `text` is a number as it stands, or a
// string's content (`quoted`), JSON escapes left as they are. Empty `text`
// and not `present`: the line gave none.
struct Rtl433Value {
    std::string_view text;
    bool quoted = false;
    bool present = false;
};

// What one line gave.
struct Rtl433Line {
    Rtl433Form form = Rtl433Form::none;
    // Rows of the line. More than the span held: `too_small` is set, and
    // nothing was written nor remembered; call again with this many.
    std::size_t rows = 0;
    bool too_small = false;
    // A JSON line that stops mid-way (rtl_433 stopped while writing it): the
    // rows are those it gave whole, and `cut_at` is the line's size.
    bool cut = false;
    std::size_t cut_at = 0;
    // Rows passed over as echoes: a bit buffer's, or decoded rows that a
    // bit buffer stood in for.
    bool echo_passed = false;
    // The time and levels that came with the rows, by Rtl433Level.
    std::array<Rtl433Value, RTL433_LEVELS> levels{};
};

// What a reader keeps from line to line; a value-initialised one starts an input.
struct Rtl433Reader {
    // Decoded output was seen: bit buffers from now on are its echoes.
    bool decoded_seen = false;
    // The CSV header: its number of columns (0: none seen), the column of
    // "codes" and of each level (CSV_NONE where it has none).
    static constexpr std::uint32_t CSV_NONE = 0xFFFFFFFF;
    std::uint32_t csv_columns = 0;
    std::uint32_t csv_codes = CSV_NONE;
    std::array<std::uint32_t, RTL433_LEVELS> csv_levels{};
    // The bits of the bit buffer being read and of the one before, a
    // fingerprint a row, and whether it repeats that one so far.
    static constexpr std::size_t BLOCK_ROWS = 32;
    std::array<std::uint64_t, BLOCK_ROWS> block{};
    std::array<std::uint64_t, BLOCK_ROWS> last_block{};
    std::uint32_t block_rows = 0;
    std::uint32_t last_block_rows = 0;
    bool block_repeats = false;
    // The bit-buffer rows that stood in for decoded output not seen yet,
    // the oldest first.
    static constexpr std::size_t STAND_INS = 64;
    std::array<std::uint64_t, STAND_INS> stand_ins{};
    std::uint32_t stand_in_count = 0;

    bool operator==(const Rtl433Reader&) const = default;
};

// Rows that a line of `line_size` characters can hold at the most.
constexpr std::size_t rtl433_rows_capacity(std::size_t line_size) { return line_size / 2 + 1; }

// Reads one line of rtl_433's output (without its line end) into `rows`.
// A JSON line that does not parse gives one broken row. The rows and the
// levels are views into `line`.
Rtl433Line rtl433_read_line(Rtl433Reader& reader, std::string_view line, std::span<Rtl433Row> rows);

}  // namespace radioframe
