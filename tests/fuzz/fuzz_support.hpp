// fuzz_support -- what the fuzz targets share: argument vectors made from
// fuzz input, a program's main run inside this process with its standard
// output and standard error captured, and the report of a broken property.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// Every program's main, compiled a second time under these names.
int framecodec_main(int argc, char** argv);
int scramblecodec_main(int argc, char** argv);
int stuffcodec_main(int argc, char** argv);
int chipcodec_main(int argc, char** argv);

namespace fuzzsupport {

using Main = int (*)(int, char**);

// The argument vector a fuzz input stands for: `name`, then the input split
// at every NUL byte (arguments cannot hold one). An empty input gives {name};
// an input without NUL gives {name, input}; "d\0bits" gives {name, "d", "bits"};
// anything after a second NUL becomes further arguments, which are ignored.
std::vector<std::string> arguments_of(std::span<const std::uint8_t> data, const char* name);

struct Run {
    std::string out;  // everything written to standard output
    std::string err;  // everything written to standard error
    int status = 0;   // what main returned
};

// Calls `main` with argv = args, standard output and standard error sent to
// memory files for the call. Sanitizer reports still reach the real stderr;
// libFuzzer's own lines about a crash inside the call do not (the input file
// is still written).
Run run_main(Main main, const std::vector<std::string>& args);

// The usage text with `name` as the invocation name.
std::string usage_of(std::string_view name);

// Bytes as '0'/'1' text, most significant bit first, and back (only '1' is a one bit).
std::string bits_of(std::span<const std::uint8_t> bytes);
std::vector<std::uint8_t> bytes_of(std::string_view bits);

// Reports `what` with the argument vector on the real standard error and
// aborts, so that the fuzzer keeps the input as a finding.
[[noreturn]] void fail(const char* what, const std::vector<std::string>& args);

inline void require(bool ok, const char* what, const std::vector<std::string>& args)
{
    if (!ok) {
        fail(what, args);
    }
}

// Checks the runs of the frame programs that end before any conversion: too
// few arguments print the usage text with status 0, a bit sequence outside
// [shortest, longest] characters prints nothing with status -1. Returns
// whether the run was one of those; stderr must be empty either way.
bool ended_before_conversion(const Run& run, const std::vector<std::string>& args,
                             std::size_t shortest, std::size_t longest);

}  // namespace fuzzsupport
