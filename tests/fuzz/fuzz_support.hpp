// fuzz_support -- what the fuzz targets share: argument vectors made from
// fuzz input, the check that a built program does what the reference model
// says, and the report of a broken property.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "model.hpp"

namespace fuzzsupport {

// The argument vector a fuzz input stands for: `name`, then the input split
// at every NUL byte (arguments cannot hold one). An empty input gives {name};
// an input without NUL gives {name, input}; "d\0bits" gives {name, "d", "bits"};
// anything after a second NUL becomes further arguments.
std::vector<std::string> arguments_of(std::span<const std::uint8_t> data, const char* name);

// Runs the built program at `path` with the argument vector of `data` and
// requires exactly the model's standard output and exit status, and nothing
// on standard error.
void check_program(model::Program program, const char* path, std::span<const std::uint8_t> data);

// Reports `what` with the texts involved on standard error and aborts, so
// that the fuzzer keeps the input as a finding.
[[noreturn]] void fail(const char* what, const std::vector<std::string>& texts);

inline void require(bool ok, const char* what, const std::vector<std::string>& texts)
{
    if (!ok) {
        fail(what, texts);
    }
}

// What a child process wrote on its standard output and error, and its
// exit status (-1 where it did not exit).
struct ChildRun {
    std::string out;
    std::string err;
    int status = -1;
};

// Runs `body` in a child process, its standard output and error going to
// memory files, and returns what it wrote and the status `body` returned.
// The child leaves without the fuzzer's exit handlers.
ChildRun run_in_child(const std::function<int()>& body);

// Calls `body` in this process with two memory files, for its output and
// its messages, and returns what it wrote on each and the status it
// returned. Aborts when a memory file does not open.
ChildRun run_in_memory(const std::function<int(std::FILE* out, std::FILE* err)>& body);

// Standard input of a program run in a child: /dev/null, or the parent's.
inline constexpr int NO_INPUT = -1;
inline constexpr int SAME_INPUT = -2;

// Runs a program's main, `entry`, on the argument vector `args` (its name
// first) in a child process, with standard input from the descriptor `in`
// (or NO_INPUT, SAME_INPUT). `before` and `after` run in the child around it.
ChildRun run_main_in_child(int (*entry)(int, char**), std::vector<std::string> args,
                           int in = NO_INPUT, const std::function<void()>& before = {},
                           const std::function<void()>& after = {});

// Where the build counts coverage, a child writes its counts before it
// leaves without the fuzzer's exit handlers, into a file of its own.
void write_child_counts();

// Bytes of a fuzz input as a std::string, and as the model's bytes.
std::string text_of(std::span<const std::uint8_t> data);
model::Bytes bytes_of(std::span<const std::uint8_t> data);

}  // namespace fuzzsupport
