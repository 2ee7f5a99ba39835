// messages.hpp -- radioframe's messages on standard error, gathered like its output.
//
// A message reads "radioframe: NAME:LINE: message" or "radioframe: NAME:
// message", NAME as shown_name shows it. Messages go into a sink, written
// before the output they go with; a thread that does not yet know its line
// numbers keeps them as notes, a few bytes each, which the owner turns into
// messages once it knows where its records stand.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

#include "output.hpp"

namespace cli::messages {

// "radioframe: NAME:LINE: message".
void report(Sink& messages, std::string_view name, std::size_t line, std::string_view message);

// "radioframe: NAME: message", of a whole input.
void report_input(Sink& messages, std::string_view name, std::string_view message);

// "radioframe: NAME: strerror(error)".
void report_file(Sink& messages, std::string_view name, int error);

// The messages of a run of records whose line numbers are not yet known:
// for each, its record and where its text stands; a text like one of the
// last few is kept once.
struct Notes {
    Sink held;   // the notes, a sink without a file
    Sink texts;  // their texts, the same
    struct Text {
        std::size_t at = 0;
        std::size_t size = 0;
    };
    std::array<Text, 4> recent{};  // the last texts kept
    std::size_t next_recent = 0;
};

// Adds the message of record `index` (counted from 0, below 2^32) of the
// run. A message like one of the last few takes eight bytes.
void note(Notes& notes, std::size_t index, std::string_view message);

// Reports every message noted, record `index` at line `first_line + index +
// 1`, and empties `notes`.
void report_notes(Sink& messages, std::string_view name, std::size_t first_line, Notes& notes);

}  // namespace cli::messages
