// stream.hpp -- scan --stream: an input as one continuous bit stream, as a demodulator writes it.
//
// The input is read as it comes, in pieces of whatever a read gives, and fed
// to one frame scanner, so memory stays flat however long the stream runs.
// Bit text ignores line ends and white space; --from unpacked takes a byte
// per bit (any byte but 0 is a one), --from packed eight bits a byte, most
// significant first. Offsets count bits from the stream's first. Each frame
// is written as soon as its last bit has arrived, and flushed at once when
// the output is a pipe or a terminal.
#pragma once

#include <cstdio>
#include <string_view>

#include "options.hpp"
#include "output.hpp"
#include "tally.hpp"

namespace cli {

// Scans `input`, called `name` in messages, into `out`, and counts it as
// one record of `tally`. A character of bit text that is neither a bit nor
// white space is reported once, as "radioframe: NAME:LINE:COL: not a bit
// 'x'", and skipped. Returns 0, 1 when such a character was met, or 2 when
// the input could not be read.
int scan_stream(const Options& options, std::FILE* input, std::string_view name, Sink& out,
                std::FILE* err, Tally& tally);

}  // namespace cli
