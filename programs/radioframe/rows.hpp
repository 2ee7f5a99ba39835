// rows.hpp -- records written as bit rows, several to a line, and what a record reads as.
//
// A bit row is rtl_433's notation "{N}HEX": the first N bits of HEX. Blanks
// may stand inside the braces ("{ 8}", as rtl_433 prints its bit buffer) and
// between the digits, and "0x" may stand in front of the digits, as
// rtl_433's own decoder options write it ("{24}0xa9878c"). A line of rows holds one
// or more, apart by '/' or written back to back ("{8}ff{4}a", as rtl_433 -y
// takes them); rtl_433's output is read by rtl433.hpp into the same
// rows. Each row is its own record, named FILE:LINE:ROW, ROW from 1.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "options.hpp"
#include "radioframe/hextext.hpp"
#include "radioframe/rtl433.hpp"

namespace cli {

// One row of a line, as its text stands there.
struct LineRow {
    std::size_t row = 0;    // from 1
    std::string_view text;  // "{N}HEX", or with `json_length` set only HEX
    std::size_t at = 0;     // the index in the line where `text` starts
    // rtl_433's bit buffer: the row's bits follow the hex behind a ':'.
    bool echo = false;
    // rtl_433's JSON gives N apart: its "len", or -1 when the row has none
    // that is a whole number. Unused (-2) for text that holds "{N}".
    long long json_length = -2;
    // Set when the line itself is not what it should be: the row is
    // malformed with this message, at `at`.
    std::string_view broken;
};

// The bits of a row, or what is wrong with it.
struct RowBits {
    std::size_t size = 0;    // characters of bit text written
    std::string message;     // empty when the row parsed
    std::size_t column = 0;  // of the fault, from 1, in the line
};

// Characters of bit text that `row` can make at the most.
std::size_t row_bits_capacity(const LineRow& row);

// Writes the bits of `row` into `bits`, which holds row_bits_capacity(row).
RowBits row_to_bit_text(const LineRow& row, std::span<char> bits);

// The row that the rtl_433 reader found, as a row of a line.
LineRow line_row(const radioframe::Rtl433Row& row);

// Adds row number `row`, `text` from index `at` of its line, to `rows`.
void add_row(std::vector<LineRow>& rows, std::size_t row, std::string_view text, std::size_t at);

// The rows of a line given --from rows: one per '/'-separated part.
void split_rows(std::string_view line, std::vector<LineRow>& rows);

// The message of a parse error at index `at` of `record`, its bad digit quoted.
std::string parse_message(radioframe::ParseError error, std::string_view record, std::size_t at);

// ":N", the place of a column after a line: "FILE:LINE:COL".
std::string colon_number(std::size_t number);

// ": row N", the place of a row of a line: "FILE:LINE: row N", or with a
// column "FILE:LINE:COL: row N".
std::string row_name(std::size_t row);

// `c` quoted for a message: 'x' for a printable character, '\xNN' otherwise.
std::string quoted(char c);

// A hint for a record that finds no frame as `from` reads it but parses in
// another notation, e.g. " (this reads as hex: try --from hex)"; or empty.
std::string_view notation_hint(Source from, std::string_view record);

}  // namespace cli
