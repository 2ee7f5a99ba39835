// notation.hpp -- the notation that a record reads as, for a hint where it
// does not read as the notation it was given in.
//
// A record that finds no frame as it was read may parse in another notation:
// as rtl_433's output (rtl433.hpp), as bit rows (rows.hpp) or as hex
// (hextext.hpp). The hint names the first of these that every row of the
// record parses in, as radioframe gives it after its message.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "radioframe/rows.hpp"

namespace radioframe {

// The notations of a record; `other` for one read as none of these (raw
// bytes), which every notation is then tried for.
enum class Notation : std::uint8_t { bits, hex, rows, rtl433, other };

// Rows of scratch space that notation_hint needs for `record`.
std::size_t notation_rows_capacity(std::string_view record);

// What notation_hint found: the hint, e.g. " (this reads as hex: try
// --from hex)", or empty; `too_small` when a buffer is smaller than asked,
// and then the hint is empty.
struct NotationHint {
    std::string_view text;
    bool too_small = false;
};

// The hint for `record`, read as `from`: `bits` holds
// parsed_bits_capacity(record.size()) characters and `rows`
// notation_rows_capacity(record) rows, both scratch space.
NotationHint notation_hint(Notation from, std::string_view record, std::span<char> bits,
                           std::span<BitRow> rows);

}  // namespace radioframe
