// json.hpp -- text as a quoted JSON string, and names as a terminal may show them.
#pragma once

#include <string>
#include <string_view>

namespace cli::quoting {

// `text` as a quoted JSON string: quotes, backslashes and control characters
// escaped, bytes that are not UTF-8 written as U+FFFD.
std::string json_string(std::string_view text);

// A file name as messages and rows show it: as it is, unless it holds a
// control character (C0, DEL or C1); then in double quotes, with `"` and
// `\` escaped, and each control character written as \n, \t, \r or \xHH,
// so that no name can move the cursor or colour a terminal.
std::string shown_name(std::string_view name);

}  // namespace cli::quoting
