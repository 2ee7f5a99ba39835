// entry.hpp -- radioframe's whole program: the arguments in, the exit status out.
#pragma once

namespace cli {

// Reads the arguments (argv[0] is the program's name) and the environment,
// runs the command with standard output and standard error, and returns the
// exit status. Nothing is thrown: running out of memory or any other failure
// is a message on standard error and STATUS_TROUBLE.
int main_entry(int argc, char** argv) noexcept;

}  // namespace cli
