// help.hpp -- the help of each command, as the table of commands names it.
//
// print_help and print_short_usage (options.hpp) print the whole help and
// the usage lines from the same table.
#pragma once

#include <cstdio>

#include "commands.hpp"

namespace cli {

// The help of a command that converts records one by one (decode to
// collapse, inspect): its usage line, its summary, info.details and its
// options, those of info.option_lines among them.
void print_record_help(std::FILE* file, const CommandInfo& info);

// The helps of the commands with a help of their own.
void print_build_help(std::FILE* file, const CommandInfo& info);
void print_formats_help(std::FILE* file, const CommandInfo& info);
void print_guess_help(std::FILE* file, const CommandInfo& info);
void print_scan_help(std::FILE* file, const CommandInfo& info);

}  // namespace cli
