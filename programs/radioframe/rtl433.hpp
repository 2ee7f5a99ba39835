// rtl433.hpp -- rtl_433's output, read by the library's reader
// (radioframe/rtl433.hpp), into the rows of a line.
#pragma once

#include <string_view>
#include <vector>

#include "radioframe/rtl433.hpp"
#include "rows.hpp"

namespace cli {

// The rows of `line` as rtl_433 printed them, none for a line that holds
// none, read on from what `reader` saw of the lines before. A JSON line
// that does not parse gives one broken row. `scratch` holds the library's
// rows between the calls.
radioframe::Rtl433Line rtl433_rows(radioframe::Rtl433Reader& reader, std::string_view line,
                                   std::vector<radioframe::Rtl433Row>& scratch,
                                   std::vector<LineRow>& rows);

}  // namespace cli
