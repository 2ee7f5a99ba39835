// scan.hpp -- scan's rows for people and its JSON objects for scripts: every frame of a record.
//
// Each frame found is written as the library writes it (radioframe/found.hpp):
// its row, or with --json its object, whose "line" is null for a stream. A
// record without a frame prints nothing.
#pragma once

#include <string_view>

#include "convert.hpp"
#include "io/output.hpp"
#include "options.hpp"
#include "radioframe/scanner.hpp"

namespace cli {

// The scanner's settings from the command line.
radioframe::ScanSettings scan_settings(const RecordSettings& options);

// The bytes of the check sequence of the frames scanned or inspected.
std::size_t check_width(const RecordSettings& options);

// Writes the low `bytes` bytes of the check value `value` in hex, high byte first.
void write_check_value(Sink& out, std::uint32_t value, std::size_t bytes);

// Scans the bit text of one record (for --from bits as the line holds it:
// spaces and tabs are skipped, any other character but 0 and 1 makes it
// malformed), writes a line for each frame and adds to verdict's tally.
void scan_record(const RecordSettings& options, std::string_view bits, const RecordPlace& place,
                 Sink& out, Verdict& verdict);

// Writes the row or object of one frame found, and its newline, and counts it.
void write_scanned_frame(const RecordSettings& options, const RecordPlace& place,
                         const radioframe::ScannedFrame& frame, Sink& out, Tally& tally);

}  // namespace cli
