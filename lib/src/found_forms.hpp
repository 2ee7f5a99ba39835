// found_forms.hpp -- the plain and the table form of a found frame's row and JSON object.
//
// Private to the library. The plain form writes numbers and hex a digit at
// a time, the table form two digits at a time from tables; write_found_row
// and write_found_json use the table form, and the unit tests hold it to
// the plain one. Not installed.
#pragma once

#include <cstddef>
#include <span>

#include "radioframe/found.hpp"

namespace radioframe::forms {

// write_found_row and write_found_json, in the table form (`tables`) or the plain one.
std::size_t found_row(const ScannedFrame& frame, const FoundPlace& place, const FoundStyle& style,
                      std::span<char> text, bool tables);
std::size_t found_json(const ScannedFrame& frame, const FoundPlace& place, const FoundStyle& style,
                       std::span<char> text, bool tables);

}  // namespace radioframe::forms
