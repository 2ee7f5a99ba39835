// batch_support -- what the tests of radioframe share: input files in a
// scratch directory, runs of the built program on them, and captures made
// with the library.
#pragma once

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "run_program.hpp"

namespace batch {

// A file `name` holding `content` in this test's scratch directory; returns its path.
std::string write_file(const std::string& name, const std::string& content);

// Runs radioframe with the arguments `args` (the program name is put in front).
testsupport::ProgramRun run_radioframe(const std::vector<std::string>& args);

// The same, with `input` as standard input.
testsupport::ProgramRun run_radioframe_with_input(const std::vector<std::string>& args,
                                                  const std::string& input);

// One run of radioframe as a user makes it, and all it must give.
struct Case {
    const char* name;
    std::vector<std::string> args;
    std::string input;  // standard input
    std::string out;
    std::string err;
    int status;
};

// Runs every case and expects its standard output, standard error and status.
void check_cases(const std::vector<Case>& cases);

// The lines of `text`, each without its newline; text must end in one (or be empty).
std::vector<std::string> lines_of(const std::string& text);

// Bytes as '0'/'1' text, and bit text (length a multiple of 4) as hex and as a bit row.
std::string bits_of(const std::vector<std::uint8_t>& bytes);
std::string hex_of_bits(const std::string& bits);
std::string row_of_bits(const std::string& bits);

// A frame of `payload` bytes as framecodec e sends it (its bits, without the
// repeated last character), behind `lead_in` random bits.
std::string capture(std::mt19937& random, std::size_t payload, std::size_t lead_in);

}  // namespace batch
