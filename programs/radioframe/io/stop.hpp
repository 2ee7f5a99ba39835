// stop.hpp -- a run stopped by SIGINT or SIGTERM ends at a line end.
//
// Once watch() is called, the first of these signals only sets a flag: the
// block being written is finished to its next line end, nothing more is
// read or written, and the run ends; finish() then ends the process by the
// same signal, as the shell expects. A second signal ends it at once.
#pragma once

namespace cli::stop {

// Catches SIGINT and SIGTERM from now on.
void watch();

// Whether a stop signal came.
bool requested();

// Ends the process by the stop signal that came, if one did.
void finish();

}  // namespace cli::stop
