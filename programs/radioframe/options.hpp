// options.hpp -- the command line of radioframe: a command, its options, its files.
//
//   radioframe <command> [options] [FILE...]
//   radioframe build [options] HEX...
//   radioframe formats [FORMAT...]
//   radioframe scan --stream [options] [FILE...]
//
// Options may stand before or after the files; "--" ends them, and "-" is
// standard input. Long options take their value as "--from hex" or
// "--from=hex".
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "commands.hpp"
#include "radioframe/format.hpp"
#include "radioframe/scanner.hpp"

namespace cli {

struct Options {
    Command command = Command::decode;
    Source from = Source::bits;
    Target to = Target::bits;
    bool json = false;     // inspect, scan --json
    bool colour = false;   // inspect, scan: colour the verdicts
    bool summary = false;  // inspect, scan: counts to standard error at the end
    bool stream = false;   // scan: the input is one bit stream, not lines
    // scan: the alternating bits wanted before the sync word, and the bits
    // of the sync word that may differ from it.
    std::int32_t preamble_bits = radioframe::SCAN_DEFAULT_PREAMBLE_BITS;
    std::int32_t sync_errors = radioframe::SCAN_DEFAULT_SYNC_ERRORS;
    // Each record starts at its frame's length byte, the sync word already
    // matched: scan starts its first frame there, the commands that convert a
    // frame put the preamble and the sync word in front, guess looks for no
    // sync word.
    bool after_sync = false;
    radioframe::FrameFormat format;  // --format: build's frames (decode and encode: the default)
    // scan and inspect under a --format other than the default: the format
    // made ready for the scanner, once; nullptr for the default.
    std::shared_ptr<const radioframe::ScanFormat> scan_format;
    std::vector<std::string> inputs;  // files, for build the frames in hex, for formats the texts
};

// What the command line asks for.
enum class Request {
    run,      // run options.command: its handler in the table of commands
    help,     // print help_text(topic)
    version,  // print the version
    usage,    // a usage error; `error` says what is wrong
};

struct Parsed {
    Request request = Request::run;
    Options options;
    bool has_command = false;  // for help: whether it is the help of options.command
    std::string error;
};

// What converting a record needs of the options: made once for a run by
// record_settings, and handed to every record.
struct RecordSettings {
    // The command's kind first and the notation next: a test of both is one
    // comparison of the two.
    Kind kind = Kind::line;  // the command's, from the table of commands
    Source from = Source::bits;
    Command command = Command::decode;
    Target to = Target::bits;
    bool json = false;
    bool colour = false;
    bool after_sync = false;
    std::int32_t preamble_bits = radioframe::SCAN_DEFAULT_PREAMBLE_BITS;
    std::int32_t sync_errors = radioframe::SCAN_DEFAULT_SYNC_ERRORS;
    radioframe::FrameFormat format;
    std::shared_ptr<const radioframe::ScanFormat> scan_format;
};

RecordSettings record_settings(const Options& options);

// Reads the arguments after the program name.
Parsed parse_arguments(const std::vector<std::string_view>& args);

// The full help, or the help of one command.
void print_help(std::FILE* file, const Parsed& parsed);

// The two lines shown with a usage error.
void print_short_usage(std::FILE* file);

}  // namespace cli
