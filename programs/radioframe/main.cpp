// radioframe -- files of captures through the frame, payload, line and chip codecs.
//
// One command per run, one output line per record (a line of the inputs), in
// order; see options.hpp for the command line and convert.hpp for what each
// record gives. The work is done by the functions of radioframe_cli
// (entry.hpp reads the environment and the arguments).
#include "entry.hpp"

int main(int argc, char** argv) { return cli::main_entry(argc, argv); }
