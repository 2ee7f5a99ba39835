// shell.hpp -- what the four programs' mains share: their exit statuses and the final flush.
//
// Not part of the library and never installed; it holds only what must stay
// identical in every program.
#pragma once

namespace shell {

// A normal run, including the usage text, runs that print nothing and frames
// that fail their check.
inline constexpr int STATUS_OK = 0;
// Standard output could not be written.
inline constexpr int STATUS_OUTPUT_FAILED = 1;
// The bit sequence's length is outside the accepted range; seen as 255.
inline constexpr int STATUS_BAD_LENGTH = -1;

// Flushes standard output and returns `status`, or STATUS_OUTPUT_FAILED when
// anything written to it was lost.
int finish(int status);

}  // namespace shell
