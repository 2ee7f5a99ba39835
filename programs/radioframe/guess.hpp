// guess.hpp -- radioframe guess: a device's frame format from its captures alone.
//
// Reads every capture of every input (bits, hex, rows or rtl_433's output,
// one capture a line or a row), hands them to the library's format search
// and prints, on the first line, the format as a format text
// (key=value,...), then for people how many captures each part explains,
// the formats that explain them as well, and what the captures leave open;
// with --json, all of it as one object. Exit status: 0 when one format
// explains every capture and nothing is left open, 1 when not, 2 for an
// input that cannot be read.
#pragma once

#include <cstdio>
#include <string>

#include "io/output.hpp"
#include "options.hpp"
#include "radioframe/guess.hpp"

namespace cli {

// Runs guess over options.inputs (standard input if there are none).
int run_guess(const Options& options, Sink& out, std::FILE* err);

// The format text of `format`: "preamble={N}HEX,sync={N}HEX,length=...,
// whitening=...,check=...", check-order and check-from where they are not
// the default's.
std::string format_text(const radioframe::GuessedFormat& format, bool after_sync);

}  // namespace cli
