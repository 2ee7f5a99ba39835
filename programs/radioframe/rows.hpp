// rows.hpp -- records written as bit rows, several to a line, their messages, and what a
// record reads as.
//
// The library reads the rows (radioframe/rows.hpp) and rtl_433's output
// into the same rows (radioframe/rtl433.hpp); here they are gathered for a
// line and their faults made messages. Each row is its own record, named
// FILE:LINE:ROW, ROW from 1.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "options.hpp"
#include "radioframe/hextext.hpp"
#include "radioframe/rows.hpp"

namespace cli {

// One row of a line, as the library splits and reads it.
using LineRow = radioframe::BitRow;

// The bits of a row, or what is wrong with it.
struct RowBits {
    std::size_t size = 0;    // characters of bit text written
    std::string message;     // empty when the row parsed
    std::size_t column = 0;  // of the fault, from 1, in the line
};

// Writes the bits of `row` into `bits`, which holds
// radioframe::row_bits_capacity(row), or gives the message of its fault.
RowBits read_row(const LineRow& row, std::span<char> bits);

// The rows of a line given --from rows: one per '/'-separated part.
void split_rows(std::string_view line, std::vector<LineRow>& rows);

// The message of a parse error at index `at` of `record`, its bad digit quoted.
std::string parse_message(radioframe::ParseError error, std::string_view record, std::size_t at);

// ":N", the place of a column after a line: "FILE:LINE:COL".
std::string colon_number(std::size_t number);

// ": row N", the place of a row of a line: "FILE:LINE: row N", or with a
// column "FILE:LINE:COL: row N".
std::string row_name(std::size_t row);

// `c` quoted for a message, as the library's quoted_char shows it.
inline std::string quoted(char c) { return std::string(radioframe::quoted_char(c)); }

// A hint for a record that finds no frame as `from` reads it but parses in
// another notation, e.g. " (this reads as hex: try --from hex)"; or empty.
std::string_view notation_hint(Source from, std::string_view record);

}  // namespace cli
