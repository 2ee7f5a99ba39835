// commands.hpp -- radioframe's commands as one table: each command's name,
// help, options, input and output notations, how it treats a record, and
// the handler that runs it.
//
// The command line is parsed against this table (options.cpp), the help is
// printed from it (help.cpp), and the run calls its handler (entry.cpp).
// Nowhere else is a command named.
#pragma once

#include <cstdint>
#include <cstdio>
#include <span>
#include <string_view>

namespace cli {

struct Options;
struct Sink;

enum class Command {
    decode,
    encode,
    descramble,
    scramble,
    unstuff,
    stuff,
    expand,
    collapse,
    inspect,
    build,
    scan,
    formats,
    guess,
};

// How a record is written (--from); unpacked and packed only for a stream.
enum class Source { bits, hex, rows, rtl433, unpacked, packed };

// How decode, encode and build print a frame (--to).
enum class Target { bits, hex, rows };

// What a command makes of a record.
enum class Kind {
    line,      // one output line per record, an empty one for a blank record
    row,       // inspect: a row per record, nothing for a blank record
    frames,    // scan: a row per frame the record holds
    built,     // build: each record is a frame in hex, made into the bits to send
    listing,   // formats: no records; the arguments are frame formats
    captures,  // guess: all captures read at once, one answer
};

// Whether a command of `kind` shows frames (inspect and scan): it prints
// nothing for a blank line, and names records by their line.
constexpr bool shows_frames(Kind kind) { return kind == Kind::row || kind == Kind::frames; }

// The options a command takes besides -h and --help, as bits of a set.
enum Option : std::uint32_t {
    OPTION_TO = 1U << 0,                 // --to: its values are the command's `to`
    OPTION_JSON = 1U << 1,               // --json
    OPTION_SUMMARY = 1U << 2,            // --summary
    OPTION_AFTER_SYNC = 1U << 3,         // --after-sync
    OPTION_FORMAT = 1U << 4,             // --format, any frame format
    OPTION_FRAMECODEC_FORMAT = 1U << 5,  // --format, the default format only
    OPTION_STREAM = 1U << 6,             // --stream, --preamble-bits, --sync-errors
};

// A set of notations (Source or Target values), one bit each.
using Notations = std::uint32_t;

constexpr Notations notation(Source from) { return 1U << static_cast<unsigned>(from); }
constexpr Notations notation(Target to) { return 1U << static_cast<unsigned>(to); }

// Runs a command over its options, writing to `out` and `err`; returns the exit status.
using Handler = int (*)(const Options& options, Sink& out, std::FILE* err);

struct CommandInfo {
    Command command;
    std::string_view name;
    std::string_view summary;  // its line in the full help
    Kind kind;
    std::uint32_t options;  // Option bits
    Notations from;         // the records it reads (--from); none: no --from
    Notations to;           // what it prints (--to); none: no --to
    // Prints its own help; `info` is this entry.
    void (*help)(std::FILE* file, const CommandInfo& info);
    // For a command whose help is print_record_help: the paragraphs after
    // its summary, the lines of --to, and those of its options after
    // --after-sync (empty for the others).
    std::string_view details;
    std::string_view to_lines;
    std::string_view option_lines;
    Handler run;
};

// Every command, in the order of the help's list and of the enumerators.
std::span<const CommandInfo> commands();

// The entry of `command`.
const CommandInfo& command_info(Command command);

// The entry of the command called `name`, or null.
const CommandInfo* find_command(std::string_view name);

// The name of `command` on the command line.
std::string_view command_name(Command command);

// Whether `command` shows frames; see shows_frames(Kind).
bool shows_frames(Command command);

}  // namespace cli
