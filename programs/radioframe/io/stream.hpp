// stream.hpp -- scan --stream: an input as one continuous bit stream, as a demodulator writes it.
//
// The input is read as it comes, in pieces of whatever a read gives, and fed
// to one frame scanner, so memory stays flat however long the stream runs.
// Bit text ignores line ends and white space; --from unpacked takes a byte
// per bit (any byte but 0 is a one), --from packed eight bits a byte, most
// significant first. Offsets count bits from the stream's first. Frames are
// written out in blocks, whatever the output is; from a pipe or a terminal,
// every frame found is written out as soon as the reading catches up with
// the writer, so each is out within a moment of its last bit. A stop signal
// ends the reading; every frame found before it is written out, the one
// still arriving is not reported.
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
int scan_stream(const RecordSettings& options, std::FILE* input, std::string_view name, Sink& out,
                std::FILE* err, Tally& tally);

}  // namespace cli
