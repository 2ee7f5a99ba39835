// record.hpp -- what converting one record gives and needs: its verdict,
// its place in the input, and scratch space that lasts from record to record.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "radioframe/rtl433.hpp"
#include "rows.hpp"
#include "tally.hpp"

namespace cli {

enum class Outcome {
    converted,  // the record's output is its conversion
    no_sync,    // no accepted sync pattern (decode, encode: an empty line, not an error)
    bad_check,  // inspect: the frame failed its check
    refused,    // the program would refuse the record: its length, or a NUL byte
    malformed,  // the record does not parse as --from says
};

struct Verdict {
    Outcome outcome = Outcome::converted;
    // For refused and malformed records: what goes after "radioframe: FILE:LINE"
    // in the error, ": message", ":COL: message" or (a line of several rows)
    // ":ROW: message"; one line of it for each record of the line at fault.
    std::string message;
    Tally tally;  // inspect, scan: what the line held
};

// Adds the error `text` for the place `where` (":COL", ":ROW" or "") to `verdict`.
void add_message(Verdict& verdict, std::string_view where, std::string_view text);

// Scratch space that persists from record to record.
struct Workspace {
    std::vector<char> bits;
    std::vector<std::uint8_t> body;  // build: the frame's bytes from the length byte on
    std::vector<std::uint8_t> frame;
    std::vector<std::uint8_t> work;
    std::vector<LineRow> rows;  // the rows of a line
    // rtl_433's output: what its reader keeps from line to line, and its rows.
    radioframe::Rtl433Reader rtl433;
    std::vector<radioframe::Rtl433Row> rtl433_rows;
};

// The first `size` elements of `buffer`, which grows to hold them and never shrinks.
template <typename T>
std::span<T> grown(std::vector<T>& buffer, std::size_t size)
{
    if (buffer.size() < size) {
        buffer.resize(size);
    }
    return std::span<T>(buffer).first(size);
}

// Where a record comes from, as inspect --json names it.
struct RecordPlace {
    std::string_view file;       // as rows show it (see shown_name), "-" for standard input
    std::string_view file_json;  // the file name, already a quoted JSON string
    std::size_t line = 0;        // from 1; 0 for a stream, which has none
    std::size_t row = 0;         // from 1 for a record of a line of rows; 0 for a whole line
    // rtl_433's time and levels that came with the record's row, or null.
    const std::array<radioframe::Rtl433Value, radioframe::RTL433_LEVELS>* levels = nullptr;
};

}  // namespace cli
