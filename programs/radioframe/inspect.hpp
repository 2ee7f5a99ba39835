// inspect.hpp -- inspect's rows for people and its JSON objects for scripts.
//
// A row: "FILE:LINE  at P  N bytes  length LL  check RRRR computed CCCC  ok
// payload HEX" (or BAD), its fields padded so that the rows line up, the
// verdict coloured when options.colour is set. An object: {"file", "line",
// ["row"], "preamble_at", "bytes", "length_byte", "payload", "check_received",
// "check_computed", "valid", "frame"}, hex in lowercase; the payload is bytes
// 9 to n-3 of the plain frame, the frame the plain frame as framecodec
// decodes it. A record without a frame gets {"file", "line", ["row"],
// "preamble_at":null, "valid":false, "error"}; with no sync pattern, the
// error says what else the record reads as.
#pragma once

#include <string_view>

#include "io/output.hpp"
#include "options.hpp"
#include "record.hpp"

namespace cli {

// Writes the row or object of the capture `bits` (without the newline) and
// returns converted, bad_check or no_sync.
Outcome inspect_record(const RecordSettings& options, std::string_view bits,
                       const RecordPlace& place, Workspace& workspace, Sink& out);

// Writes the row or object of a record that has no frame, for `message`.
void inspect_no_frame(const RecordSettings& options, const RecordPlace& place,
                      std::string_view message, Sink& out);

}  // namespace cli
