// messages.hpp -- radioframe's messages on standard error, gathered like its output.
//
// A message reads "radioframe: NAME:LINE: message" (or ":LINE:COL: ...", as
// a Verdict's message says) or "radioframe: NAME: message", NAME as
// shown_name shows it. Messages go into a sink, written
// before the output they go with; a thread that does not yet know its line
// numbers keeps them as notes, a few bytes each, which the owner turns into
// messages once it knows where its records stand.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "io/output.hpp"

namespace cli::messages {

// "radioframe: NAME:LINE" and then `message` (": text", ":COL: text"), once
// for each line of `message`; without ":LINE" when `line` is 0.
void report(Sink& messages, std::string_view name, std::size_t line, std::string_view message);

// "radioframe: NAME: message", of a whole input.
void report_input(Sink& messages, std::string_view name, std::string_view message);

// "radioframe: NAME: strerror(error)".
void report_file(Sink& messages, std::string_view name, int error);

// The messages of a run of records whose line numbers are not yet known:
// a byte for each record up to the last with a message, which tells its
// message among the run's texts (0: none), and each text once. A run of
// records is a range of a file, so the notes take no more than its output.
struct Notes {
    Sink codes;    // a byte per record; sinks without a file, like the two below
    Sink texts;    // each text's length (4 bytes), then the text
    Sink spilled;  // for records past the table's room: where their texts stand (4 bytes each)
    std::array<std::uint32_t, 254> table{};  // where each text of codes 1 to 254 stands
    std::size_t kept = 0;                    // texts in the table
    std::array<std::uint8_t, 4> recent{};    // the codes of the last texts kept
    std::size_t next_recent = 0;
};

// Adds the message of record `index` (counted from 0) of the run; indexes
// only grow from call to call.
void note(Notes& notes, std::size_t index, std::string_view message);

// Reports every message noted, record `index` at line `first_line + index +
// 1`, and empties `notes`.
void report_notes(Sink& messages, std::string_view name, std::size_t first_line, Notes& notes);

}  // namespace cli::messages
