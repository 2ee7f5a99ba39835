// scan_forms.hpp -- the frame scanner's plain forms, for the tests.
//
// Private to the library. The scanner passes over the bytes none of whose
// windows can hold a sync word and counts the differing bits of the others
// only; where the build uses SSE2 (fastpath.hpp), it turns text and unpacked
// bytes into bits 64 at a time. The plain forms count every window and
// convert 8 units at a time in a 64-bit word (text through
// bitstring_to_bytes). Both give the same frames; the tests hold one against
// the other.
#pragma once

#include "radioframe/scanner.hpp"

namespace radioframe {

// Makes the scanner use the plain forms (true) or the fast ones (false, the
// default). Stays set across scan_start.
void scan_use_plain_forms(FrameScanner& scanner, bool plain);

}  // namespace radioframe
