// print.hpp -- what the library writes to standard output, all in one module.
//
// The rest of the library prints nothing: its functions write into buffers
// the caller passes. These three write through the C library's stdout, for
// the programs and for callers who want the same text printed.
#pragma once

#include <cstdint>

namespace radioframe {

// Writes the 8 bits of `byte` to standard output as '0'/'1', most significant first.
void print_binary(std::uint8_t byte);

// Prints "Usage: <name> <d/e> <bit sequence>" and the three lines that
// explain the mode letters and the bit sequence to standard output. `name`
// is the invocation name (argument 0); a null pointer prints as empty.
void print_usage(const char* name);

// Writes "1010" `count` times to standard output; nothing when count <= 0.
void print_preamble_nibbles(std::int32_t count);

}  // namespace radioframe
