/*
 * Suggests another notation when a record reads as one that the caller did not choose. The
 * candidates are tried in the order rtl433, rows, hex, and the first that fits gives the hint.
 * `bits` and `rows` are scratch space that the trials overwrite; when either is too small, the
 * search ends with the flag set and no hint.
 */
#include "radioframe/notation.hpp"

#include <algorithm>

#include "radioframe/hextext.hpp"
#include "radioframe/rtl433.hpp"

namespace radioframe {
namespace {

// Whether every row of `rows` gives bits, and there is one at least.
bool all_parse(std::span<const BitRow> rows, std::span<char> bits)
{
    // all_of holds for an empty range, hence the separate test.
    return !rows.empty() && std::all_of(rows.begin(), rows.end(), [&](const BitRow& row) {
        return row_to_bit_text(row, bits).error == RowError::none;
    });
}

// Whether every bit row of the line `record` gives bits.
bool rows_parse(std::string_view record, std::span<char> bits)
{
    RowCursor cursor;
    BitRow row;
    while (next_row(record, cursor, row)) {
        if (row_to_bit_text(row, bits).error != RowError::none) {
            return false;
        }
    }
    return true;
}

}  // namespace

std::size_t notation_rows_capacity(std::string_view record)
{
    // The empty span makes this a count without writing, and the local reader keeps nothing
    // between calls.
    Rtl433Reader reader;
    return rtl433_read_line(reader, record, {}).rows;
}

NotationHint notation_hint(Notation from, std::string_view record, std::span<char> bits,
                           std::span<BitRow> rows)
{
    if (bits.size() < parsed_bits_capacity(record.size())) {
        return {{}, true};
    }
    if (from != Notation::rtl433) {
        Rtl433Reader reader;
        const Rtl433Line line = rtl433_read_line(reader, record, rows);
        if (line.too_small) {
            return {{}, true};
        }
        // A record like {8}ff starts as JSON does but fails to parse, which gives one broken row;
        // it fails here and goes on to the rows test.
        if (all_parse(rows.first(line.rows), bits)) {
            return {" (this reads as rtl_433's output: try --from rtl433)"};
        }
    }
    if (from != Notation::rows && rows_parse(record, bits)) {
        return {" (this reads as bit rows: try --from rows)"};
    }
    if (from != Notation::hex) {
        // Hex, and not only the bits 0 and 1.
        const ParsedBits parsed = hex_to_bits(record, bits);
        // 0101 is made of hex digits as well, so such a record gets no hint for hex.
        const bool only_bits = record.find_first_not_of("01 \t") == std::string_view::npos;
        if (parsed.error == ParseError::none && parsed.size > 0 && !only_bits) {
            return {" (this reads as hex: try --from hex)"};
        }
    }
    return {};
}

}  // namespace radioframe
