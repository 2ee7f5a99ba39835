// usage.hpp -- the usage text shared by the programs.
#pragma once

namespace radioframe {

// Prints "Usage: <name> <d/e> <bit sequence>" and the three lines that
// explain the mode letters and the bit sequence to standard output. `name`
// is the invocation name (argument 0); a null pointer prints as empty.
void print_usage(const char* name);

}  // namespace radioframe
