// run.hpp -- a whole run of radioframe: every input, record by record, and the exit status.
#pragma once

#include <cstdio>
#include <string_view>

#include "convert.hpp"
#include "options.hpp"
#include "output.hpp"

namespace cli {

// Every record was converted (inspect: and passed its check).
inline constexpr int STATUS_OK = 0;
// Some record was refused or malformed (inspect: or had no frame, or failed its check).
inline constexpr int STATUS_RECORDS = 1;
// A usage error, an input that cannot be read or an output that cannot be written.
inline constexpr int STATUS_TROUBLE = 2;

// Converts every record of `input`, which is called `name` in messages, into
// `out`; errors go to `err` as "radioframe: NAME:LINE: message". Large
// blocks of lines are shared out among the processor's threads and their
// output written in order. Returns the exit status this input calls for.
// The records' counts are added to `tally` if it is given.
int convert_stream(const Options& options, std::FILE* input, std::string_view name, Sink& out,
                   std::FILE* err, Tally* tally = nullptr);

// Runs options.command over options.inputs (standard input if there are
// none, and for "-"), writing to `out` and `err`. Returns the exit status.
int run(const Options& options, Sink& out, std::FILE* err);

}  // namespace cli
