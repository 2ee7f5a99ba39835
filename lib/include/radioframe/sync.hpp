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
// or -1 when the scan accepts none. A text of more than 2^31 characters may
// hold its frame beyond what this result can index: then it is -1 too.
std::int32_t find_preamble_start_in_bit(std::string_view text);

// The same search, for texts of any length.
std::int64_t find_preamble_start(std::string_view text);

// Where to start decoding `text` so that the frame's index fits 32 bits and
// the search still finds the frame it finds in the whole text: 0 for a text
// of up to 2^31 characters; beyond, a point close in front of the frame
// where the search stands as it does at the text's start; -1 when the
// search accepts no occurrence.
std::int64_t frame_search_start(std::string_view text);

}  // namespace radioframe
