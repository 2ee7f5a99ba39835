/*
 * Splits a line into bit rows, turns a row into '0' and '1' text, and words the error when that
 * fails. next_row walks the line with a cursor, and split_rows runs it twice, to count and then to
 * store. row_to_bit_text takes rows from here or from the rtl_433 reader and reports faults as
 * columns of the whole line, which write_row_message turns back into a place in the row. Rows are
 * views, so the line must outlive them.
 */
#include "radioframe/rows.hpp"

#include <algorithm>
#include <cstring>

namespace radioframe {
namespace {

constexpr std::size_t NONE = std::string_view::npos;

constexpr bool is_blank(char c) { return c == ' ' || c == '\t'; }

// Takes an index into the line from 0 and stores a column from 1; results that point nowhere carry
// column 0.
RowBits fault(RowError error, std::size_t index, ParseError parse = ParseError::none)
{
    return {0, error, parse, index + 1};
}

// The message of each RowError but `parse`, whose message is the parse error's.
std::string_view row_error_message(RowError error)
{
    switch (error) {
        case RowError::no_length:
            return "a row of rtl_433's JSON needs a \"len\" that is a whole number";
        case RowError::echo_differs:
            return "the bits after ':' are not the row's bits";
        case RowError::buffer_too_small:
            return "buffer too small";
        default:
            return {};
    }
}

// Whether the bits behind a bit buffer's ':' repeat the first `count` of `bits`.
bool echo_repeats(std::string_view echo, std::span<const char> bits, std::size_t count)
{
    std::size_t matched = 0;
    for (const char c : echo) {
        if (is_blank(c)) {
            continue;
        }
        // The count is tested first, so characters of `bits` past the row's own are not compared.
        if (matched >= count || c != bits[matched]) {
            return false;
        }
        ++matched;
    }
    return matched == count;
}

}  // namespace

// The cursor caches where the next '/' and '{' are, so it belongs to one line and must start fresh
// for another. {8}ff{4}a/1 gives {8}ff, {4}a and 1. An empty line still gives one empty row, and
// so does the end of a line behind a final '/'.
bool next_row(std::string_view line, RowCursor& cursor, BitRow& row)
{
    if (cursor.done) {
        return false;
    }
    const std::size_t from = cursor.from;
    if (!cursor.sought) {
        cursor.sought = true;
        cursor.slash = line.find('/');
        cursor.brace = line.find('{');
        cursor.next_brace = cursor.brace == NONE ? NONE : line.find('{', cursor.brace + 1);
    }
    if (cursor.slash != NONE && cursor.slash < from) {
        cursor.slash = line.find('/', from);
    }
    // `brace` is the first '{' from the row's start on and does not end the row; `next_brace`
    // does. The cached one is reused while it is not behind `from`, which saves a second search.
    if (cursor.brace != NONE && cursor.brace < from) {
        cursor.brace = cursor.next_brace != NONE && cursor.next_brace >= from
                           ? cursor.next_brace
                           : line.find('{', from);
        cursor.next_brace = cursor.brace == NONE ? NONE : line.find('{', cursor.brace + 1);
    }
    // A row ends at a '/', or where the next '{' starts another, as rtl_433
    // -y reads rows written back to back.
    const std::size_t end = std::min({cursor.slash, cursor.next_brace, line.size()});
    row = BitRow{};
    row.row = ++cursor.row;
    row.text = line.substr(from, end - from);
    row.at = from;
    cursor.done = end == line.size();
    // A '/' is stepped over, while a '{' stays as the start of the next row.
    cursor.from = end == cursor.slash ? end + 1 : end;
    return true;
}

SplitRows split_rows(std::string_view line, std::span<BitRow> rows)
{
    RowCursor cursor;
    BitRow row;
    std::size_t count = 0;
    while (next_row(line, cursor, row)) {
        ++count;
    }
    // Too small a span is left untouched, and the count tells how many rows it needs.
    if (count > rows.size()) {
        return {count, true};
    }
    // The counting pass left the cursor done, so the second pass needs a new one.
    cursor = RowCursor{};
    for (std::size_t i = 0; next_row(line, cursor, row); ++i) {
        rows[i] = row;
    }
    return {count, false};
}

std::size_t row_bits_capacity(const BitRow& row) { return parsed_bits_capacity(row.text.size()); }

RowBits row_to_bit_text(const BitRow& row, std::span<char> bits)
{
    if (bits.size() < row_bits_capacity(row)) {
        return {0, RowError::buffer_too_small, ParseError::none, 0};
    }
    if (!row.broken.empty()) {
        return fault(RowError::broken, row.at);
    }
    std::string_view text = row.text;
    std::string_view echo;
    if (row.echo) {
        // A bit buffer's row: its bits repeat the hex behind the ':'.
        const std::size_t colon = text.find(':');
        if (colon != NONE) {
            echo = text.substr(colon + 1);
            text = text.substr(0, colon);
        }
    }
    ParsedBits parsed;
    // -2 marks text that brings its own count, as in {8}ff; other negative lengths mean that no
    // usable "len" was found, and the rest count the bits of plain hex.
    if (row.length == -2) {
        parsed = row_to_bits(text, bits);
    } else if (row.length < 0) {
        return fault(RowError::no_length, row.at);
    } else {
        parsed = hex_to_bits(text, bits);
        if (parsed.error == ParseError::none) {
            // The length may cut bits off but not add them: ff with length 6 keeps the first 6 of
            // its 8 bits, and length 9 is an error.
            if (parsed.size < static_cast<std::size_t>(row.length)) {
                return fault(RowError::parse, row.at, ParseError::row_too_short);
            }
            parsed.size = static_cast<std::size_t>(row.length);
        }
    }
    if (parsed.error != ParseError::none) {
        return fault(RowError::parse, row.at + parsed.at, parsed.error);
    }
    if (!echo.empty() && !echo_repeats(echo, bits, parsed.size)) {
        // `text` now ends before the ':', so this index is that of the ':' itself.
        return fault(RowError::echo_differs, row.at + text.size());
    }
    return {parsed.size, RowError::none, ParseError::none, 0};
}

std::size_t row_message_capacity(const BitRow& row)
{
    // The fixed texts of row_error_message are not measured here, so each must fit in
    // PARSE_MESSAGE_CAPACITY.
    return std::max(PARSE_MESSAGE_CAPACITY, row.broken.size());
}

std::size_t write_row_message(const BitRow& row, const RowBits& parsed, std::span<char> text)
{
    if (text.size() < row_message_capacity(row)) {
        return 0;
    }
    if (parsed.error == RowError::parse) {
        // The column is the line's; the row's text starts at `at` in it.
        const std::size_t at = parsed.column - 1 - std::min(parsed.column - 1, row.at);
        // With the row at 5, column 9 becomes index 3 of its text; the std::min keeps the
        // subtraction from going below 0.
        return write_parse_message(parsed.parse, row.text, at, text);
    }
    const std::string_view message =
        parsed.error == RowError::broken ? row.broken : row_error_message(parsed.error);
    std::memcpy(text.data(), message.data(), message.size());
    return message.size();
}

}  // namespace radioframe
