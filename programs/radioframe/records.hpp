// records.hpp -- the records of an input: its lines, read in large blocks.
//
// A record is a line without its line end (LF, or CR LF). The last line
// needs no line end; an empty input has no records. Any byte, NUL included,
// may stand in a record. The buffer grows only to hold the longest line, so
// memory never depends on the number of records.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string_view>
#include <vector>

namespace cli {

// What the reader holds of one input between calls of next_record.
struct RecordReader {
    std::FILE* file = nullptr;
    std::vector<char> buffer;
    std::size_t start = 0;  // first character of the record not yet returned
    std::size_t scan = 0;   // where the search for the next line end goes on
    std::size_t end = 0;    // one past the last character read
    bool at_end = false;    // the input has nothing more to give
    int error = 0;          // errno of a failed read, 0 if none
};

// Characters the reader asks the input for at the least in one read.
inline constexpr std::size_t READ_BLOCK = 256 * 1024;

// Starts reading `file`.
RecordReader open_records(std::FILE* file);

// Sets `record` to the next record and returns true, or returns false when
// the input has no more records (reader.error then tells a failed read; the
// characters read before the failure still came out as records). The view
// stays valid until the next call. `before_read` is called before the reader
// waits for more input, so that output can be passed on first.
bool next_record(RecordReader& reader, std::string_view& record, void (*before_read)(void*),
                 void* context);

}  // namespace cli
