// convert.hpp -- one record through one command: its output line and its verdict.
//
// Every function writes exactly one line, newline included, into the sink:
// the converted record, or an empty line for a record that is refused,
// malformed, blank or has no sync pattern (inspect writes its row instead,
// and nothing for a blank line). A line of rows gives a line for each row;
// scan writes a line for each frame it finds. The buffers of a Workspace grow to the longest record
// and are reused, so no record allocates once they have grown.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "options.hpp"
#include "output.hpp"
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
    std::vector<RowSpec> rows;  // the rows of a line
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
    std::string_view file;       // the file name as given, "-" for standard input
    std::string_view file_json;  // the file name, already a quoted JSON string
    std::size_t line = 0;        // from 1; 0 for a stream, which has none
    std::size_t row = 0;         // from 1 for a record of a line of rows; 0 for a whole line
};

// Converts `record` as `options` say; for build, `record` is a frame in hex.
Verdict convert_record(const Options& options, std::string_view record, const RecordPlace& place,
                       Workspace& workspace, Sink& out);

// Converts one record given as bit text, already parsed from its line.
Verdict convert_bits(const Options& options, std::string_view bits, const RecordPlace& place,
                     Workspace& workspace, Sink& out);

// What a malformed record gives: inspect's row or object for `text` and a
// newline, or for scan nothing; the verdict carries `where` and `text`.
Verdict malformed_record(const Options& options, const RecordPlace& place, std::string_view where,
                         std::string_view text, Sink& out);

// Converts each row of a line of rows or of rtl_433's output as its own
// record, one output line each (scan: one per frame); a line without rows
// gives nothing.
Verdict convert_rows(const Options& options, std::string_view line, const RecordPlace& place,
                     Workspace& workspace, Sink& out);

// Whether `record` is blank: empty, or only spaces and tabs.
bool is_blank_record(std::string_view record);

// Whether `command` shows frames (inspect and scan): it prints nothing for a
// blank line, and names records by their line.
inline bool shows_frames(Command command)
{
    return command == Command::inspect || command == Command::scan;
}

}  // namespace cli
