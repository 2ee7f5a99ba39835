// convert.hpp -- one record through one command: its output line and its verdict.
//
// Every function writes exactly one line, newline included, into the sink:
// the converted record, or an empty line for a record that is refused,
// malformed, blank or has no sync pattern (inspect writes its row instead,
// and nothing for a blank line). A line of rows gives a line for each row;
// scan writes a line for each frame it finds. The buffers of a Workspace grow to the longest record
// and are reused, so no record allocates once they have grown.
#pragma once

#include <string_view>

#include "io/output.hpp"
#include "options.hpp"
#include "record.hpp"

namespace cli {

// Converts `record` as `options` say; for build, `record` is a frame in hex.
Verdict convert_record(const RecordSettings& options, std::string_view record,
                       const RecordPlace& place, Workspace& workspace, Sink& out);

// Converts one record given as bit text, already parsed from its line.
Verdict convert_bits(const RecordSettings& options, std::string_view bits, const RecordPlace& place,
                     Workspace& workspace, Sink& out);

// What a malformed record gives: inspect's row or object for `text` and a
// newline, or for scan nothing; the verdict carries `where` and `text`.
Verdict malformed_record(const RecordSettings& options, const RecordPlace& place,
                         std::string_view where, std::string_view text, Sink& out);

// Converts each row of a line of rows or of rtl_433's output as its own
// record, one output line each (scan: one per frame); a line without rows
// gives nothing.
Verdict convert_rows(const RecordSettings& options, std::string_view line, const RecordPlace& place,
                     Workspace& workspace, Sink& out);

// Whether `record` is blank: empty, or only spaces and tabs.
bool is_blank_record(std::string_view record);

}  // namespace cli
