// rtl433.hpp -- rtl_433's output, as it prints it, into bit rows.
//
// rtl_433 prints the bits it demodulated in three ways, each read here
// unchanged:
//   - its JSON lines (-F json): each entry of "rows" ({"len": N, "data":
//     HEX}) is a row; where there are none, each entry of "codes" ("{N}HEX");
//   - its text output: a "codes : {N}HEX, {N}HEX ..." line, one row each;
//   - its bit buffer as its analyzer and verbose output print it:
//     "[00] {176} aa aa ... : 10101010 ...", N right-aligned in two places
//     ("{ 8}"), the bits behind the colon (left out for long rows)
//     repeating the hex; the row is the number in brackets plus one.
// Every other line (headers, "time :" and "model :" lines, separators,
// blank lines) holds no row.
#pragma once

#include <string_view>
#include <vector>

#include "rows.hpp"

namespace cli {

// The rows of `line`, none for a line that holds none. A JSON line that
// does not parse gives one broken row.
void rtl433_rows(std::string_view line, std::vector<LineRow>& rows);

}  // namespace cli
