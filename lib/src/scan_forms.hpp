// scan_forms.hpp -- the frame scanner's plain search, for the tests.
//
// Private to the library. With at most 2 differing bits allowed, the scanner
// passes over the bytes none of whose windows can hold a sync word and counts
// the differing bits of the others only; the plain form counts them in every
// window. Both give the same frames; the tests hold one against the other.
#pragma once

#include "radioframe/scanner.hpp"

namespace radioframe {

// Makes the scanner count every window (true) or pass over bytes (false, the
// default). Stays set across scan_start.
void scan_search_plainly(FrameScanner& scanner, bool plainly);

}  // namespace radioframe
