// rows.hpp -- records written as bit rows, several to a line, and the bits of a row.
//
// A bit row is rtl_433's notation "{N}HEX": the first N bits of HEX, read by
// row_to_bits (hextext.hpp). Blanks may stand inside the braces ("{ 8}", as
// rtl_433 prints its bit buffer) and between the digits, and "0x" may stand
// in front of the digits, as rtl_433's own decoder options write it
// ("{24}0xa9878c"). A line of rows holds one or more, apart by '/' or written
// back to back ("{8}ff{4}a", as rtl_433 -y takes them); rtl_433's output is
// read by rtl433.hpp into the same rows. Each row is a record of its own.
//
// Nothing here allocates: rows are views into their line, written into the
// caller's span or handed out one at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "radioframe/hextext.hpp"

namespace radioframe {

// One row of a line, as its text stands there.
struct BitRow {
    std::size_t row = 0;    // from 1
    std::string_view text;  // "{N}HEX", or with `length` other than -2 only HEX
    std::size_t at = 0;     // the index in the line where `text` starts
    // rtl_433's bit buffer: the row's bits follow the hex behind a ':'.
    bool echo = false;
    // rtl_433's JSON gives N apart: its "len", or -1 where the row has none
    // that is a whole number; -2 where `text` holds "{N}" itself.
    long long length = -2;
    // Set where the line itself is not what it should be: the row is
    // malformed with this message, at `at`.
    std::string_view broken;
};

// Where splitting a line of bit rows stands: a value-initialised one starts
// at the line's first row.
struct RowCursor {
    std::size_t from = 0;  // where the next row starts
    std::size_t row = 0;   // rows handed out so far
    bool done = false;
    // The first '/' and '{' at or after `from`, and the '{' after that one,
    // once sought: each is sought again only once the rows have passed it,
    // so that the line is read once however many rows it holds.
    bool sought = false;
    std::size_t slash = 0;
    std::size_t brace = 0;
    std::size_t next_brace = 0;
};

// Hands out the next row of `line`, a line of bit rows, in `row`: one per
// '/'-separated part, or where a '{' starts another. A line holds at least
// one row (an empty line one empty row). Returns false once every row was
// handed out.
bool next_row(std::string_view line, RowCursor& cursor, BitRow& row);

// Rows that a line of `line_size` characters holds at the most.
constexpr std::size_t rows_capacity(std::size_t line_size) { return line_size + 1; }

// What split_rows found: the rows of the line. More than the span holds:
// `too_small` is set and nothing was written; call again with this many.
struct SplitRows {
    std::size_t rows = 0;
    bool too_small = false;
};

// Writes the rows of `line`, as next_row hands them out, into `rows`.
SplitRows split_rows(std::string_view line, std::span<BitRow> rows);

// What is wrong with a row that gives no bits.
enum class RowError : std::uint8_t {
    none,
    broken,        // the line is not what it should be (BitRow::broken)
    no_length,     // a row of rtl_433's JSON without a "len" that is a whole number
    parse,         // the row does not parse (RowBits::parse)
    echo_differs,  // the bits after a bit buffer's ':' are not the row's bits
    buffer_too_small,
};

// The bits of a row, or what is wrong with it.
struct RowBits {
    std::size_t size = 0;  // characters of bit text written
    RowError error = RowError::none;
    ParseError parse = ParseError::none;  // for RowError::parse
    std::size_t column = 0;               // of the fault, from 1, in the line
};

// Characters of bit text that `row` can make at the most.
std::size_t row_bits_capacity(const BitRow& row);

// Writes the bits of `row` into `bits`, which holds row_bits_capacity(row).
RowBits row_to_bit_text(const BitRow& row, std::span<char> bits);

// Characters that write_row_message writes at the most for `row`.
std::size_t row_message_capacity(const BitRow& row);

// Writes the message of `parsed`, a row that gave no bits, into `text`,
// which holds row_message_capacity(row) characters: the broken line's
// message, or what is wrong with the row, its bad digit quoted. Returns its
// size (0 when `text` is too small); no terminator.
std::size_t write_row_message(const BitRow& row, const RowBits& parsed, std::span<char> text);

}  // namespace radioframe
