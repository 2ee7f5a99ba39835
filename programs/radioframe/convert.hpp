// convert.hpp -- one record through one command: its output line and its verdict.
//
// Every function writes exactly one line, newline included, into the sink:
// the converted record, or an empty line for a record that is refused,
// malformed or has no sync pattern (inspect writes its row instead). The
// buffers of a Workspace grow to the longest record and are reused, so no
// record allocates once they have grown.
#pragma once

#include <string_view>

#include "options.hpp"
#include "output.hpp"
#include "record.hpp"

namespace cli {

// Converts `record` as `options` say; for build, `record` is a frame in hex.
Verdict convert_record(const Options& options, std::string_view record, const RecordPlace& place,
                       Workspace& workspace, Sink& out);

}  // namespace cli
