// serial.hpp -- an input read, converted and written in one loop.
#pragma once

#include <cstdio>

#include "input.hpp"

namespace cli::serial {

// Converts the records of `file` from where it stands to its end: reads a
// block of lines, converts them, writes them, and writes out everything
// before a read that would wait, so that a line typed is answered at once.
void convert(Input& input, std::FILE* file);

}  // namespace cli::serial
