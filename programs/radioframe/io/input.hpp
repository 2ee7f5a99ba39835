// input.hpp -- one input on its way through a run: where its output and
// messages go, how far it got, and the two ways it is read.
//
// A regular file is read by ranges (ranges.hpp), shared out among threads;
// a pipe, a terminal and what a file gains meanwhile are read in a plain
// loop (serial.hpp). Both number the records on from `line` and raise
// `status`.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string_view>

#include "options.hpp"
#include "output.hpp"
#include "record.hpp"
#include "tally.hpp"

namespace cli {

// Every record was converted (inspect: and passed its check).
inline constexpr int STATUS_OK = 0;
// Some record was refused or malformed (inspect: or had no frame, or failed its check).
inline constexpr int STATUS_RECORDS = 1;
// A usage error, an input that cannot be read or an output that cannot be
// written, or too little memory for a line.
inline constexpr int STATUS_TROUBLE = 2;

struct Input {
    const RecordSettings& settings;  // what each record is converted by
    std::string_view name;           // as messages and rows show it
    std::string_view name_json;      // as a JSON string
    Sink& out;
    Sink& messages;
    std::size_t line = 0;  // records read so far
    int status = STATUS_OK;
    Tally tally;  // what the records held
};

// The exit status that a record's outcome calls for.
int status_of(Outcome outcome, Kind kind);

// The message of a line that memory ran out for.
inline constexpr std::string_view OUT_OF_MEMORY = ": out of memory for this line";

}  // namespace cli
