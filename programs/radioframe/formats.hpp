// formats.hpp -- radioframe's frame formats: build under another format, and the formats command.
#pragma once

#include <string_view>

#include "io/output.hpp"
#include "options.hpp"
#include "record.hpp"

namespace cli {

// build under a format other than the default: `record` is the frame's
// bytes behind the sync word in hex (the length byte first where the format
// has one, no check sequence); writes exactly the frame's bits (--to bits),
// its bytes in hex or a bit row, padded with zero bits to a whole byte.
// Writes nothing for a record that does not parse or does not fit the
// format, and says why in the verdict.
Verdict build_formatted(const RecordSettings& options, std::string_view record,
                        Workspace& workspace, Sink& out);

// formats: without inputs the named formats, a line each ("NAME  TEXT");
// with inputs each format text written out in full, a line each.
void write_formats(const Options& options, Sink& out);

}  // namespace cli
