// run.hpp -- a whole run of radioframe: every input, record by record, and the exit status.
#pragma once

#include <cstdio>
#include <string_view>

#include "convert.hpp"
#include "io/input.hpp"
#include "io/output.hpp"
#include "options.hpp"

namespace cli {

// Converts every record of `input`, which is called `name` in messages, into
// `out`; errors go to `err` as "radioframe: NAME:LINE: message". A regular
// file is shared out by ranges among the processors the process may use,
// its output written in order; anything else is read in one plain loop.
// Returns the exit status this input calls for.
// The records' counts are added to `tally` if it is given.
int convert_stream(const Options& options, std::FILE* input, std::string_view name, Sink& out,
                   std::FILE* err, Tally* tally = nullptr);

// Runs options.command over options.inputs (standard input if there are
// none, and for "-"), writing to `out` and `err`: the handler that the
// table of commands names for it. Returns the exit status.
int run(const Options& options, Sink& out, std::FILE* err);

// The handlers of the table of commands (guess's is run_guess): the
// commands that convert records one by one, scan, build and formats.
int run_records(const Options& options, Sink& out, std::FILE* err);
int run_scan(const Options& options, Sink& out, std::FILE* err);
int run_build(const Options& options, Sink& out, std::FILE* err);
int run_formats(const Options& options, Sink& out, std::FILE* err);

}  // namespace cli
