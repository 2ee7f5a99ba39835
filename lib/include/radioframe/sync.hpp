// sync.hpp -- finding a frame behind its sync pattern.
//
// A capture holds lead-in bits, the 32-character preamble, the 32-character
// sync pattern (sync word E9 CA sent twice) and the whitened frame. The
// search is a plain left-to-right match counter that never backs up: after a
// mismatch the character is not compared again with the start of the
// pattern, and an occurrence with fewer than 32 characters in front of it is
// not accepted (the counter then meets the pattern's terminator and resets).
// Peers rely on exactly this behaviour, hidden occurrences included.
#pragma once

#include <cstdint>
#include <string_view>

#include "radioframe/layout.hpp"

namespace radioframe {

// Index in `text` of the first preamble character of the first accepted
// occurrence of the sync pattern (63 before the pattern's last character),
// or -1 when the scan accepts none.
std::int32_t find_preamble_start_in_bit(std::string_view text);

}  // namespace radioframe
