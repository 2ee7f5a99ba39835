#include "options.hpp"

#include <algorithm>
#include <array>
#include <utility>

namespace cli {
namespace {

struct CommandInfo {
    Command command;
    std::string_view name;
    std::string_view summary;
};

constexpr std::array<CommandInfo, 13> COMMANDS = {{
    {Command::decode, "decode", "find and decode each capture, as framecodec d does"},
    {Command::encode, "encode", "encode each plain frame for sending, as framecodec e does"},
    {Command::descramble, "descramble", "descramble each frame's payload, as scramblecodec d does"},
    {Command::scramble, "scramble", "scramble each frame's payload, as scramblecodec e does"},
    {Command::unstuff, "unstuff", "remove the line code's sync bits, as stuffcodec d does"},
    {Command::stuff, "stuff", "insert the line code's sync bits, as stuffcodec e does"},
    {Command::expand, "expand", "expand bits into chips, as chipcodec d does"},
    {Command::collapse, "collapse", "collapse chips into bits, as chipcodec e does"},
    {Command::inspect, "inspect", "show each capture's frame, payload and check verdict"},
    {Command::build, "build", "make the bits to send of frames given in hex"},
    {Command::scan, "scan", "find every frame in each record or stream, by its length byte"},
    {Command::formats, "formats", "list the named frame formats, or write out each FORMAT given"},
    {Command::guess, "guess", "find a device's frame format from its captures alone"},
}};

// COMMANDS lists the commands in the order of their enumerators.
const CommandInfo& info_of(Command command)
{
    return COMMANDS.at(static_cast<std::size_t>(command));
}

bool takes_to(Command command)
{
    return command == Command::decode || command == Command::encode || command == Command::build;
}

// The value of option `name`: after '=' in the same argument, or the next argument.
bool option_value(const std::vector<std::string_view>& args, std::size_t& i, std::string_view arg,
                  std::string_view name, std::string_view& value)
{
    if (arg.size() > name.size() && arg[name.size()] == '=') {
        value = arg.substr(name.size() + 1);
        return true;
    }
    if (i + 1 >= args.size()) {
        return false;
    }
    value = args[++i];
    return true;
}

Parsed usage_error(std::string message)
{
    Parsed parsed;
    parsed.request = Request::usage;
    parsed.error = std::move(message);
    return parsed;
}

// Whether `command` reads records whose notation --from chooses.
bool takes_from(Command command)
{
    return command != Command::build && command != Command::formats;
}

// Whether a record of `command` holds a frame whose length byte --after-sync may start it at.
bool takes_after_sync(Command command)
{
    return command == Command::decode || command == Command::encode ||
           command == Command::descramble || command == Command::scramble ||
           command == Command::inspect || command == Command::scan || command == Command::guess;
}

void print_text(std::FILE* file, std::string_view text)
{
    std::fwrite(text.data(), 1, text.size(), file);
}

// The help of radioframe build.
void print_build_help(std::FILE* file)
{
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
void print_formats_help(std::FILE* file)
{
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
void print_guess_help(std::FILE* file)
{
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
void print_scan_help(std::FILE* file)
{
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

// The command help: what it reads, what it prints, which options it takes.
void print_command_help(std::FILE* file, Command command)
{
    const std::string_view name = command_name(command);
    if (command == Command::build) {
        print_build_help(file);
        return;
    }
    if (command == Command::formats) {
        print_formats_help(file);
        return;
    }
    if (command == Command::guess) {
        print_guess_help(file);
        return;
    }
    if (command == Command::scan) {
        print_scan_help(file);
        return;
    }
    std::fprintf(file, "Usage: radioframe %.*s [options] [FILE...]\n\n",
                 static_cast<int>(name.size()), name.data());
    const std::string_view summary = info_of(command).summary;
    std::fprintf(file, "%.*s.\n", static_cast<int>(summary.size()), summary.data());
    if (command == Command::inspect) {
        print_text(file,
                   "One row per record: where the preamble starts, the frame's size, the\n"
                   "length byte, the check sequence as received and as computed, the verdict\n"
                   "ok or BAD, and the payload. Frames of any size are shown in full. A\n"
                   "frame behind an exact sync pattern that decode's search misses (too\n"
                   "few bits in front of it) is shown too, marked so. A blank line prints\n"
                   "nothing. To find every frame of a record (repeats, a short preamble,\n"
                   "trailing bits), use radioframe scan. Under another --format, the\n"
                   "record's first frame is shown as radioframe scan finds it: where its\n"
                   "preamble would start, and its bytes behind the sync word.\n\n");
    } else {
        print_text(file,
                   "Each record (line) gives one output line; a refused or malformed record\n"
                   "gives an empty line and an error on standard error, a blank line an\n"
                   "empty line.\n");
        if (command == Command::decode) {
            print_text(file,
                       "A frame that fails its check is printed with D0 0F in place of its\n"
                       "check sequence; a valid frame whose fresh check sequence is D0 0F\n"
                       "prints the same. radioframe inspect and radioframe scan report\n"
                       "the verdict.\n");
        }
        print_text(file, "\n");
    }
    print_text(file,
               "  --from bits|hex|rows|rtl433\n"
               "                        how records are written (default bits)\n");
    if (command == Command::decode) {
        print_text(file,
                   "  --to bits|hex         print bits (default) or the frame's bytes in hex\n");
    } else if (command == Command::encode) {
        print_text(file,
                   "  --to bits|hex|rows    print bits (default), the frame's bytes in hex,\n"
                   "                        or the bits to send as a bit row {N}HEX\n");
    }
    if (takes_after_sync(command)) {
        print_text(file,
                   "  --after-sync          each record starts at the frame's length byte: the\n"
                   "                        preamble and the sync word are put in front\n");
    }
    if (command == Command::inspect) {
        print_text(file,
                   "  --format FORMAT       the frame format: a name (radioframe formats lists\n"
                   "                        them) or key=value pairs (default: default)\n"
                   "  --json                one JSON object per record\n"
                   "  --summary             counts of records and verdicts on standard error\n");
    }
    print_text(file, "  -h, --help            show this help\n");
}

// Reads a whole decimal number in [least, most] from `text`.
bool number_in(std::string_view text, std::int32_t least, std::int32_t most, std::int32_t& value)
{
    if (text.empty() || text.size() > 3) {
        return false;
    }
    std::int32_t number = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') {
            return false;
        }
        number = 10 * number + (c - '0');
    }
    value = number;
    return number >= least && number <= most;
}

// Why the command cannot take the --format given; empty when it can.
std::string format_refusal(const Options& options, bool given)
{
    switch (options.command) {
        case Command::build:
            return {};
        case Command::decode:
        case Command::encode:
            if (options.format == radioframe::DEFAULT_FORMAT) {
                return {};
            }
            return "--format: decode and encode are framecodec's steps and keep its frame, "
                   "the default format; build makes frames of any format";
        case Command::inspect:
        case Command::scan:
            return {};
        default:
            return given ? "--format is an option of build, decode, encode, inspect and scan"
                         : std::string();
    }
}

// Whether `arg` is option `name`, alone or as "name=value".
bool is_option(std::string_view arg, std::string_view name)
{
    return arg.substr(0, name.size()) == name &&
           (arg.size() == name.size() || arg[name.size()] == '=');
}

}  // namespace

std::string_view command_name(Command command) { return info_of(command).name; }

Parsed parse_arguments(const std::vector<std::string_view>& args)
{
    Parsed parsed;
    Options& options = parsed.options;
    bool help = false;
    bool version = false;
    bool options_ended = false;
    bool from_given = false;
    bool to_given = false;
    bool scan_option = false;  // --preamble-bits, --sync-errors or --stream
    bool format_given = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string_view arg = args[i];
        const bool positional = options_ended || arg == "-" || arg.empty() || arg[0] != '-';
        if (positional) {
            if (!parsed.has_command) {
                bool known = false;
                for (const CommandInfo& info : COMMANDS) {
                    if (info.name == arg) {
                        options.command = info.command;
                        known = true;
                    }
                }
                if (!known) {
                    return usage_error("unknown command '" + std::string(arg) + "'");
                }
                parsed.has_command = true;
            } else {
                options.inputs.emplace_back(arg);
            }
            continue;
        }
        std::string_view value;
        if (arg == "--") {
            options_ended = true;
        } else if (arg == "-h" || arg == "--help") {
            help = true;
        } else if (arg == "--version") {
            version = true;
        } else if (arg == "--json") {
            options.json = true;
        } else if (arg == "--summary") {
            options.summary = true;
        } else if (arg == "--after-sync") {
            options.after_sync = true;
        } else if (arg == "--stream") {
            options.stream = true;
            scan_option = true;
        } else if (is_option(arg, "--from")) {
            if (!option_value(args, i, arg, "--from", value)) {
                return usage_error("--from needs a value: bits, hex, rows or rtl433");
            }
            constexpr std::array<std::pair<std::string_view, Source>, 6> SOURCES = {{
                {"bits", Source::bits},
                {"hex", Source::hex},
                {"rows", Source::rows},
                {"rtl433", Source::rtl433},
                {"unpacked", Source::unpacked},
                {"packed", Source::packed},
            }};
            const auto* const found = std::find_if(SOURCES.begin(), SOURCES.end(),
                                                   [&](const auto& s) { return s.first == value; });
            if (found == SOURCES.end()) {
                return usage_error("--from takes bits, hex, rows or rtl433, not '" +
                                   std::string(value) + "'");
            }
            options.from = found->second;
            from_given = true;
        } else if (is_option(arg, "--to")) {
            if (!option_value(args, i, arg, "--to", value)) {
                return usage_error("--to needs a value: bits, hex or rows");
            }
            if (value == "bits") {
                options.to = Target::bits;
            } else if (value == "hex") {
                options.to = Target::hex;
            } else if (value == "rows") {
                options.to = Target::rows;
            } else {
                return usage_error("--to takes bits, hex or rows, not '" + std::string(value) +
                                   "'");
            }
            to_given = true;
        } else if (is_option(arg, "--format")) {
            if (!option_value(args, i, arg, "--format", value)) {
                return usage_error("--format needs a value: a format's name or key=value pairs");
            }
            const radioframe::ParsedFormat format = radioframe::parse_format(value);
            if (!format.ok) {
                return usage_error("--format: " + std::string(format.error()));
            }
            options.format = format.format;
            format_given = true;
        } else if (is_option(arg, "--preamble-bits")) {
            if (!option_value(args, i, arg, "--preamble-bits", value) ||
                !number_in(value, 0, radioframe::SCAN_MAX_PREAMBLE_BITS, options.preamble_bits)) {
                return usage_error("--preamble-bits takes a number from 0 to 32");
            }
            scan_option = true;
        } else if (is_option(arg, "--sync-errors")) {
            if (!option_value(args, i, arg, "--sync-errors", value) ||
                !number_in(value, 0, radioframe::SCAN_MAX_SYNC_ERRORS, options.sync_errors)) {
                return usage_error("--sync-errors takes a number from 0 to 4");
            }
            scan_option = true;
        } else {
            return usage_error("unknown option '" + std::string(arg) + "'");
        }
    }

    if (help) {
        parsed.request = Request::help;
        return parsed;
    }
    if (version) {
        parsed.request = Request::version;
        return parsed;
    }
    if (!parsed.has_command) {
        return usage_error("no command given");
    }
    const Command command = options.command;
    if (to_given && !takes_to(command)) {
        return usage_error("--to is an option of decode, encode and build");
    }
    if (to_given && options.to == Target::rows && command == Command::decode) {
        return usage_error("--to rows is an option of encode and build");
    }
    if (options.json && command != Command::inspect && command != Command::scan &&
        command != Command::guess) {
        return usage_error("--json is an option of inspect, scan and guess");
    }
    if (command == Command::guess && options.from != Source::bits && options.from != Source::hex &&
        options.from != Source::rows && options.from != Source::rtl433) {
        return usage_error("guess reads bits, hex, rows or rtl433");
    }
    if (options.summary && command != Command::inspect && command != Command::scan) {
        return usage_error("--summary is an option of inspect and scan");
    }
    if (scan_option && command != Command::scan) {
        return usage_error("--stream, --preamble-bits and --sync-errors are options of scan");
    }
    if (options.after_sync && !takes_after_sync(command)) {
        return usage_error(
            "--after-sync is an option of decode, encode, descramble, scramble, inspect, scan and "
            "guess");
    }
    if (from_given && !takes_from(command)) {
        return usage_error("build reads hex; --from is not one of its options");
    }
    const bool bytes = options.from == Source::unpacked || options.from == Source::packed;
    if (bytes && !options.stream) {
        return usage_error("--from unpacked and --from packed read a stream: add --stream");
    }
    if (options.stream && !bytes && options.from != Source::bits) {
        return usage_error("--stream reads bits, unpacked or packed, not records");
    }
    // scan and inspect never read the preamble: a format whose frames are
    // otherwise the default's reads them as the default does.
    radioframe::FrameFormat frames = options.format;
    frames.preamble = radioframe::DEFAULT_FORMAT.preamble;
    if ((command == Command::scan || command == Command::inspect) &&
        frames != radioframe::DEFAULT_FORMAT) {
        auto made = std::make_shared<radioframe::ScanFormat>();
        radioframe::scan_format_make(*made, options.format);
        options.scan_format = std::move(made);
    }
    if (const std::string why = format_refusal(options, format_given); !why.empty()) {
        return usage_error(why);
    }
    if (command == Command::formats) {
        for (const std::string& text : options.inputs) {
            const radioframe::ParsedFormat format = radioframe::parse_format(text);
            if (!format.ok) {
                return usage_error("'" + text + "': " + std::string(format.error()));
            }
        }
    }
    if (command == Command::build && options.inputs.empty()) {
        return usage_error("build needs at least one frame in hex, or - for standard input");
    }
    return parsed;
}

void print_short_usage(std::FILE* file)
{
    std::fprintf(file,
                 "Usage: radioframe <command> [options] [FILE...]\n"
                 "Try 'radioframe --help' for more information.\n");
}

void print_help(std::FILE* file, const Parsed& parsed)
{
    if (parsed.has_command) {
        print_command_help(file, parsed.options.command);
        return;
    }
    print_text(file,
               "Usage: radioframe <command> [options] [FILE...]\n\n"
               "Converts files of captured radio frames, one record per line. Without a\n"
               "FILE, or with -, the records are read from standard input.\n\n"
               "Commands:\n");
    for (const CommandInfo& info : COMMANDS) {
        std::fprintf(file, "  %-11.*s %.*s\n", static_cast<int>(info.name.size()), info.name.data(),
                     static_cast<int>(info.summary.size()), info.summary.data());
    }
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
