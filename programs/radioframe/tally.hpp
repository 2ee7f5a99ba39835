// tally.hpp -- the counts of a run of inspect or scan: records, frames and their verdicts.
//
// Each record adds to the tally of its input; --summary prints the whole
// run's on standard error at the end, and scan's exit status comes from it.
#pragma once

#include <cstdint>
#include <cstdio>

namespace cli {

struct Tally {
    std::uint64_t records = 0;        // records read; blank lines are none
    std::uint64_t ok = 0;             // frames that passed their check
    std::uint64_t bad = 0;            // frames that failed it
    std::uint64_t truncated = 0;      // frames the input ended inside
    std::uint64_t without_frame = 0;  // records with no frame, malformed ones among them
    std::uint64_t malformed = 0;      // records that did not parse
    std::uint64_t turned_away = 0;    // sync words with fewer preamble bits than wanted
};

// Adds `more` to `tally`.
void tally_add(Tally& tally, const Tally& more);

// The status scan ends with for `tally`: 0 when a frame was found and every
// frame passed its check and no record was malformed, 1 otherwise.
int scan_status(const Tally& tally);

// Writes "radioframe: summary: records R, ok O, BAD B, truncated T, without a
// frame W" (scan) or the same without truncated (inspect) to `err`; with
// `with_turned_away` (scan given a preamble minimum) ", turned away A" behind
// it: the sync words the minimum turned away.
void print_summary(std::FILE* err, const Tally& tally, bool with_truncated, bool with_turned_away);

}  // namespace cli
