// ranges.hpp -- a regular file read by ranges, which threads read and convert at once.
#pragma once

#include <cstddef>

#include <sys/types.h>

#include "input.hpp"

namespace cli::ranges {

// Converts the records of the file `fd` that start in [start, size): the
// file is cut into ranges of a few hundred KiB, handed out in an ordered
// pool to up to `helpers` threads, each of which reads its own ranges with
// pread; the output comes out in the file's order. inspect and scan number
// their rows: each thread counts the lines of the range it read, and a
// range's first line number is the sum of the counts before it. When memory runs short for a line
// while helpers run, that range is converted again with half as many, down to none, so that more
// helpers never make a run fail where fewer would get through. Returns the
// offset just past the lines converted; stops after a failed read or a line
// too long for the memory there is (reported), or when the output fails.
off_t convert(Input& input, int fd, off_t start, off_t size, std::size_t helpers);

// Helper threads that a file of `size` bytes is worth: one for every twelve
// ranges (3 MiB), up to `cpus` (none on one) and to what the memory the
// process may still take leaves room for.
std::size_t helpers_for(off_t size, std::size_t cpus);

}  // namespace cli::ranges
