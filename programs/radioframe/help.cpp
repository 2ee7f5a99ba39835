// help.cpp -- radioframe's help texts: the whole help and each command's.
#include "help.hpp"

#include <string_view>

#include "options.hpp"

namespace cli {
namespace {

// Prints `text`; an empty one (of the table's empty fields) has no data to write.
void print_text(std::FILE* file, std::string_view text)
{
    // A default string_view has a null data pointer, and fwrite may not be handed null even for
    // zero bytes. This test lets print_record_help pass the table's fields on without checking
    // each one first.
    if (!text.empty()) {
        // The length comes from the view, so the text needs no terminating zero, and percent signs
        // in it are printed as they stand because it is never used as a format string. The result
        // of fwrite is dropped; a caller that cares about a failed write has to ask ferror on the
        // stream.
        std::fwrite(text.data(), 1, text.size(), file);
    }
}

}  // namespace

// The help of radioframe build.
void print_build_help(std::FILE* file, const CommandInfo& /*info*/)
{
    // The text is complete in itself, so the table entry goes unread; the parameter is there
    // because print_help calls each command's help through info.help with the same two arguments.
    print_text(file,
               "Usage: radioframe build [--to bits|hex|rows] [--format FORMAT] HEX...\n"
               "       radioframe build [--to bits|hex|rows] [--format FORMAT] -\n\n"
               "Each HEX is a plain frame from its length byte on. The preamble and the\n"
               "sync word are put in front and two placeholder bytes behind; the frame is\n"
               "then encoded as framecodec e does and printed, one line per frame.\n"
               "With -, the frames are read from standard input, one per line.\n"
               "Under another --format, each HEX is the frame's bytes behind the sync\n"
               "word without the check sequence (the length byte first where the format\n"
               "has one), and exactly the frame's bits are printed.\n\n"
               "  --to bits|hex|rows  print the bits to send (default), the bytes sent in\n"
               "                      hex, or the bits to send as a bit row {N}HEX, which\n"
               "                      rtl_433 -y takes\n"
               "  --format FORMAT     the frame format: a name (radioframe formats lists\n"
               "                      them) or key=value pairs (default: default)\n"
               "  -h, --help          show this help\n");
}

// The help of radioframe formats.
void print_formats_help(std::FILE* file, const CommandInfo& /*info*/)
{
    // The keys' descriptions start at column 19, two spaces behind the longest key that shares its
    // line with one (preamble={N}HEX). Where the values leave no room, as for length= and check=,
    // the description goes on a line of its own at the same column.
    print_text(file,
               "Usage: radioframe formats [FORMAT...]\n\n"
               "Without a FORMAT, lists the named frame formats, each with its text. With\n"
               "FORMATs, writes each out in full: every key, as --format reads it back.\n"
               "A format is a name, or key=value pairs apart by commas, or a name and\n"
               "pairs that change it (cc1101,sync={16}d391). The keys:\n"
               "  preamble={N}HEX  sent in front of the sync word, 0 to 64 bits\n"
               "  sync={N}HEX      the sync word, 8 to 64 bits\n"
               "  length=byte|byte+check|fixed:N\n"
               "                   a length byte counting the payload, or the payload\n"
               "                   and the check sequence, or N payload bytes\n"
               "  whitening=pn9|pn9-ccitt|none\n"
               "  check=NAME|W:POLY:INIT:XOROUT[:reflected]|none\n"
               "                   a CRC RevEng catalogue name, or a CRC of width 8,\n"
               "                   16, 24 or 32 with its values in hex\n"
               "  check-order=high-first|low-first\n"
               "  scrambler=chain|none\n\n"
               "  -h, --help       show this help\n");
}

// The help of radioframe guess.
void print_guess_help(std::FILE* file, const CommandInfo& /*info*/)
{
    // The first two literals make one usage line: adjacent literals are joined by the compiler, so
    // the space at the end of the first is what keeps [--json] and [FILE...] apart.
    print_text(file,
               "Usage: radioframe guess [--from bits|hex|rows|rtl433] [--after-sync] [--json] "
               "[FILE...]\n\n"
               "Finds the frame format of one device from its captures (one a line, or a\n"
               "row): the sync word behind the alternating preamble, the whitening (none,\n"
               "pn9, pn9-ccitt), the length rule and the check sequence (any CRC of 8, 16,\n"
               "24 or 32 bits). The first line is the format as key=value text; then how\n"
               "many captures each part explains, the formats that explain them as well,\n"
               "and what more captures would settle.\n\n"
               "  --from bits|hex|rows|rtl433\n"
               "                        how captures are written (default bits)\n"
               "  --after-sync          each capture starts behind its sync word\n"
               "  --json                the answer as one JSON object\n"
               "  -h, --help            show this help\n\n"
               "Exit status: 0 when one format explains every capture, 1 when some stay\n"
               "unexplained or the answer is ambiguous, 2 for a usage error or an\n"
               "unreadable file.\n");
}

// The help of radioframe scan.
void print_scan_help(std::FILE* file, const CommandInfo& /*info*/)
{
    // The ranges and defaults in this text (0 to 32 for P, 0 to 4 for K) are typed by hand and not
    // taken from constants, so a change to an option's limits has to be repeated here.
    print_text(
        file,
        "Usage: radioframe scan [options] [FILE...]\n"
        "       radioframe scan --stream [--from bits|unpacked|packed] [options] [FILE...]\n\n"
        "Finds every frame in each record: behind any junk, behind what is left of\n"
        "its preamble (at least P alternating bits), with at most K bits of the\n"
        "sync word wrong, each repeat on its own, its extent from its length byte,\n"
        "so that trailing bits do no harm. One row per frame: where its sync word\n"
        "starts (with --after-sync, 0 for the first frame, where its length byte\n"
        "starts), the preamble bits in front of it, the sync word's wrong bits, its\n"
        "size, length byte, check sequence as received and as computed, the\n"
        "verdict ok, BAD or truncated (the input ended inside the frame), and its\n"
        "payload. A record without a frame prints nothing. In bit text, spaces and\n"
        "tabs are ignored. Under another --format, the frame is its bytes behind\n"
        "the sync word, the check sequence as wide as the format's.\n\n"
        "  --from bits|hex|rows|rtl433\n"
        "                        how records are written (default bits); rtl433\n"
        "                        reads rtl_433's output as it prints it\n"
        "  --stream              the whole input is one bit stream, not lines:\n"
        "                        bit text (line ends and white space ignored), or\n"
        "                        --from unpacked (a byte per bit) or --from packed\n"
        "                        (eight bits a byte, most significant first)\n"
        "  --preamble-bits P     alternating bits wanted before the sync word,\n"
        "                        0 to 32 (default 0: none); use it with\n"
        "                        --sync-errors, to keep random bits from matching\n"
        "  --sync-errors K       bits of the sync word that may differ, 0 to 4\n"
        "                        (default 0)\n"
        "  --after-sync          each record (or the stream) starts at a frame's\n"
        "                        length byte, the sync word already matched, as\n"
        "                        rtl_433 prints rows once told the sync word\n"
        "  --format FORMAT       the frame format: a name (radioframe formats lists\n"
        "                        them) or key=value pairs (default: default)\n"
        "  --json                one JSON object per frame\n"
        "  --summary             counts of records and frames on standard error;\n"
        "                        with P set, also the sync words it turned away\n"
        "  -h, --help            show this help\n\n"
        "Exit status: 0 when a frame was found and every frame found passed its\n"
        "check, 1 otherwise, 2 for a usage error or an unreadable file.\n");
}

// Puts the help together from the command's table entry and from pieces shared between commands.
// The entry's details, to_lines and option_lines are written just as they are, so each must bring
// its own line ends and indentation, or the next piece runs on in the same line.
void print_record_help(std::FILE* file, const CommandInfo& info)
{
    // A string_view need not end in a zero, so %.*s gets its length as precision. That argument
    // must be an int, hence the casts: a size_t passed through the variable arguments would have
    // the wrong type.
    std::fprintf(file, "Usage: radioframe %.*s [options] [FILE...]\n\n",
                 static_cast<int>(info.name.size()), info.name.data());
    // The full stop is added here, while print_help lists the same summary without one. A summary
    // that ended in its own would show two.
    std::fprintf(file, "%.*s.\n", static_cast<int>(info.summary.size()), info.summary.data());
    // Only commands of this kind promise one output line for each input line, so the others must
    // not carry this paragraph.
    if (info.kind == Kind::line) {
        print_text(file,
                   "Each record (line) gives one output line; a refused or malformed record\n"
                   "gives an empty line and an error on standard error, a blank line an\n"
                   "empty line.\n");
    }
    print_text(file, info.details);
    // The blank line between the description and the options. It is added for line commands only;
    // the details of the other kinds have to end with the gap they want.
    if (info.kind == Kind::line) {
        print_text(file, "\n");
    }
    print_text(file,
               "  --from bits|hex|rows|rtl433\n"
               "                        how records are written (default bits)\n");
    // Empty for a command that has no such lines, in which case print_text writes nothing and the
    // list simply goes on.
    print_text(file, info.to_lines);
    // info.options is a set of flag bits; masking out one of them tells whether this command takes
    // the option, whatever other bits are set.
    if ((info.options & OPTION_AFTER_SYNC) != 0) {
        print_text(file,
                   "  --after-sync          each record starts at the frame's length byte: the\n"
                   "                        preamble and the sync word are put in front\n");
    }
    if ((info.options & OPTION_FRAMECODEC_FORMAT) != 0) {
        print_text(file,
                   "  --format FORMAT       the default format only, framecodec's frame\n"
                   "                        (build, inspect and scan take any)\n");
    }
    // The command's own options come behind the shared ones, so that -h closes the list for every
    // command.
    print_text(file, info.option_lines);
    print_text(file, "  -h, --help            show this help\n");
}

// Two lines with no table lookup, so it can be printed before any command is known. The text goes
// to fprintf as the format itself: a percent sign added to it would have to be doubled.
void print_short_usage(std::FILE* file)
{
    std::fprintf(file,
                 "Usage: radioframe <command> [options] [FILE...]\n"
                 "Try 'radioframe --help' for more information.\n");
}

// With a command given, prints that command's help alone; otherwise the general help, whose list
// of commands comes from the table and whose options are fixed text.
void print_help(std::FILE* file, const Parsed& parsed)
{
    // parsed.options.command is read only under this test, since without a command it names
    // nothing the user asked for.
    if (parsed.has_command) {
        const CommandInfo& info = command_info(parsed.options.command);
        // The entry is passed to its own function so that print_record_help, which serves several
        // commands, knows which one to describe.
        info.help(file, info);
        return;
    }
    // Ends right after the heading, so that the rows written by the loop stand directly below it.
    print_text(file,
               "Usage: radioframe <command> [options] [FILE...]\n\n"
               "Converts files of captured radio frames, one record per line. Without a\n"
               "FILE, or with -, the records are read from standard input.\n\n"
               "Commands:\n");
    // Rows appear in the table's order, and a command added to the table shows up here without a
    // change to this function.
    for (const CommandInfo& info : commands()) {
        // The precision is the name's length and the width 11 pads it on the right: "scan" is 4
        // characters, gets 7 spaces and then the separating one, so summaries start at column 14.
        // A name longer than 11 is not cut but pushes its summary to the right.
        std::fprintf(file, "  %-11.*s %.*s\n", static_cast<int>(info.name.size()), info.name.data(),
                     static_cast<int>(info.summary.size()), info.summary.data());
    }
    // The leading line end sets the options apart from the last command. Unlike the commands
    // above, these lines name the commands they apply to by hand, so they need an edit when a
    // command gains or loses an option.
    print_text(file,
               "\nOptions:\n"
               "  --from bits|hex|rows|rtl433\n"
               "                        how records are written: 0/1 text (default), hex,\n"
               "                        bit rows {N}HEX (several on a line apart by /), or\n"
               "                        rtl_433's output (-F json or csv, codes, bit rows)\n"
               "  --to bits|hex|rows    decode, encode, build: print bits (default), the\n"
               "                        frame's bytes in hex, or (encode, build) a bit row\n"
               "  --json                inspect, scan: one JSON object per record or frame\n"
               "  --summary             inspect, scan: counts on standard error at the end\n"
               "  --after-sync          each record starts at the frame's length byte, its\n"
               "                        sync word already matched (not for the line codes)\n"
               "  --format FORMAT       build: the frame format (radioframe formats --help)\n"
               "  --stream, --preamble-bits P, --sync-errors K\n"
               "                        scan: see radioframe scan --help\n"
               "  -h, --help            show this help, or with a command its help\n"
               "  --version             show the version\n\n"
               "Exit status: 0 when every record was converted (inspect: and passed its\n"
               "check; scan: a frame was found and every frame passed), 1 when not, 2 for a\n"
               "usage error or an unreadable file.\n");
}

}  // namespace cli
