// convert.hpp -- one record through one command: its output line and its verdict.
//
// Every function writes exactly one line, newline included, into the sink:
// the converted record, or an empty line for a record that is refused,
// malformed or has no sync pattern (inspect writes its row instead). The
// buffers of a Workspace grow to the longest record and are reused, so no
// record allocates once they have grown.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "options.hpp"
#include "output.hpp"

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
    std::string message;  // for refused and malformed records
};

// Scratch space that persists from record to record.
struct Workspace {
    std::vector<char> bits;
    std::vector<std::uint8_t> body;  // build: the frame's bytes from the length byte on
    std::vector<std::uint8_t> frame;
    std::vector<std::uint8_t> work;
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
    std::size_t line = 0;
};

// Converts `record` as `options` say; for build, `record` is a frame in hex.
Verdict convert_record(const Options& options, std::string_view record, const RecordPlace& place,
                       Workspace& workspace, Sink& out);

}  // namespace cli
