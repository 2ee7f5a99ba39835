// codec_cases -- what the tests of the bit-text programs share: a table of
// worked cases run through the built program, and one direction undoing the
// other. A failure names the program and the case.
#pragma once

#include <cstddef>
#include <span>
#include <string>

namespace clitest {

// A built program: the name a failure shows, and its path.
struct Codec {
    const char* name;
    const char* path;
};

// One run: the mode and bit text given, what it must print and its status.
struct CodecCase {
    const char* name;
    std::string mode;
    std::string bits;
    std::string out;
    int status = 0;
};

// Each case prints exactly `out`, nothing on standard error, with `status`.
void expect_cases(const Codec& codec, std::span<const CodecCase> cases);

// What `codec mode bits` prints; it must succeed and print nothing on
// standard error (`what` names the run in a failure).
std::string output(const Codec& codec, const std::string& mode, const std::string& bits,
                   const std::string& what = {});

// Mode `inverse` gives back the random bit text that mode `forward` was given,
// for every length from 0 to 40 and for `longest` characters (drawn in that
// order from a generator seeded with `seed`).
void expect_inverse(const Codec& codec, const std::string& forward, const std::string& inverse,
                    unsigned seed, std::size_t longest);

}  // namespace clitest
