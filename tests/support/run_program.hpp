// run_program -- run a built program as a user would and capture what it does.
//
// Starts the executable at `path` with the argument vector `args` (args[0] is
// the invocation name the program sees), feeds it no input, and collects its
// standard output and standard error byte for byte together with its exit
// status. Arguments may hold any byte except NUL and may be as long as the
// operating system allows.
#pragma once

#include <string>
#include <vector>

namespace testsupport {

struct ProgramRun {
    std::string out;  // everything written to standard output
    std::string err;  // everything written to standard error
    int status = -1;  // exit status 0..255, or 128 + signal number if killed
};

// `stdout_path` that starts the program with standard output closed.
inline const std::string CLOSED_STDOUT = "<closed>";

// Runs `path` with argv = args (args may be empty: the program then sees
// argc == 0 where the kernel allows it). `stdout_path`, when not empty, is
// opened for writing and used as standard output instead of a pipe
// (e.g. "/dev/full"), or is CLOSED_STDOUT; `out` then stays empty.
//
// With the environment variable RADIOFRAME_VALGRIND set (not empty), the
// program runs under valgrind --error-exitcode=1 --leak-check=full, so any
// memory error shows as status 1 and text on standard error. Runs whose
// args[0] is not `path` run without it: valgrind cannot pass another name.
ProgramRun run_program(const std::string& path, const std::vector<std::string>& args,
                       const std::string& stdout_path = {});

// Whether RADIOFRAME_VALGRIND asks for the programs to run under valgrind.
bool under_valgrind();
// The step through a long table of like cases: 1, or 5 under valgrind, whose
// runs cost a hundred times more. Five is prime to the sizes of a byte and of
// the line codes' groups, so every place within them still comes.
std::size_t case_stride();

// Convenience: runs `path` with argv = {path, mode, bits}.
ProgramRun run_codec(const std::string& path, const std::string& mode, const std::string& bits);

}  // namespace testsupport
