#include "options.hpp"

#include <array>
#include <utility>

namespace cli {
namespace {

struct CommandInfo {
    Command command;
    std::string_view name;
    std::string_view summary;
};

constexpr std::array<CommandInfo, 10> COMMANDS = {{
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

// The command help: what it reads, what it prints, which options it takes.
void print_command_help(std::FILE* file, Command command)
{
    const std::string_view name = command_name(command);
    if (command == Command::build) {
        std::fprintf(
            file,
            "Usage: radioframe build [--to bits|hex] HEX...\n"
            "       radioframe build [--to bits|hex] -\n\n"
            "Each HEX is a plain frame from its length byte on. The preamble and the\n"
            "sync word are put in front and two placeholder bytes behind; the frame is\n"
            "then encoded as framecodec e does and printed, one line per frame.\n"
            "With -, the frames are read from standard input, one per line.\n\n"
            "  --to bits|hex   print the bits to send (default) or the bytes sent, in hex\n"
            "  -h, --help      show this help\n");
        return;
    }
    std::fprintf(file, "Usage: radioframe %.*s [options] [FILE...]\n\n",
                 static_cast<int>(name.size()), name.data());
    const std::string_view summary = info_of(command).summary;
    std::fprintf(file, "%.*s.\n", static_cast<int>(summary.size()), summary.data());
    if (command == Command::inspect) {
        std::fprintf(file,
                     "One row per record: where the preamble starts, the frame's size, the\n"
                     "length byte, the payload, the check sequence as received and as computed,\n"
                     "and the verdict ok or BAD. Frames of any size are shown in full.\n\n");
    } else {
        std::fprintf(file,
                     "Each record (line) gives one output line; a refused or malformed record\n"
                     "gives an empty line and an error on standard error.\n\n");
    }
    std::fprintf(file, "  --from bits|hex|rows  how records are written (default bits)\n");
    if (takes_to(command)) {
        std::fprintf(file,
                     "  --to bits|hex         print bits (default) or the frame's bytes in hex\n");
    }
    if (command == Command::inspect) {
        std::fprintf(file, "  --json                one JSON object per record\n");
    }
    std::fprintf(file, "  -h, --help            show this help\n");
}

}  // namespace

std::string_view command_name(Command command) { return info_of(command).name; }

Parsed parse_arguments(const std::vector<std::string_view>& args)
{
    Parsed parsed;
    bool help = false;
    bool version = false;
    bool options_ended = false;
    bool from_given = false;
    bool to_given = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string_view arg = args[i];
        const bool positional = options_ended || arg == "-" || arg.empty() || arg[0] != '-';
        if (positional) {
            if (!parsed.has_command) {
                bool known = false;
                for (const CommandInfo& info : COMMANDS) {
                    if (info.name == arg) {
                        parsed.options.command = info.command;
                        known = true;
                    }
                }
                if (!known) {
                    return usage_error("unknown command '" + std::string(arg) + "'");
                }
                parsed.has_command = true;
            } else {
                parsed.options.inputs.emplace_back(arg);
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
            parsed.options.json = true;
        } else if (arg.substr(0, 6) == "--from" && (arg.size() == 6 || arg[6] == '=')) {
            if (!option_value(args, i, arg, "--from", value)) {
                return usage_error("--from needs a value: bits, hex or rows");
            }
            if (value == "bits") {
                parsed.options.from = Source::bits;
            } else if (value == "hex") {
                parsed.options.from = Source::hex;
            } else if (value == "rows") {
                parsed.options.from = Source::rows;
            } else {
                return usage_error("--from takes bits, hex or rows, not '" + std::string(value) +
                                   "'");
            }
            from_given = true;
        } else if (arg.substr(0, 4) == "--to" && (arg.size() == 4 || arg[4] == '=')) {
            if (!option_value(args, i, arg, "--to", value)) {
                return usage_error("--to needs a value: bits or hex");
            }
            if (value == "bits") {
                parsed.options.to = Target::bits;
            } else if (value == "hex") {
                parsed.options.to = Target::hex;
            } else {
                return usage_error("--to takes bits or hex, not '" + std::string(value) + "'");
            }
            to_given = true;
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
    const Command command = parsed.options.command;
    if (to_given && !takes_to(command)) {
        return usage_error("--to is an option of decode, encode and build");
    }
    if (parsed.options.json && command != Command::inspect) {
        return usage_error("--json is an option of inspect");
    }
    if (from_given && command == Command::build) {
        return usage_error("build reads hex; --from is not one of its options");
    }
    if (command == Command::build && parsed.options.inputs.empty()) {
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
    std::fprintf(file,
                 "Usage: radioframe <command> [options] [FILE...]\n\n"
                 "Converts files of captured radio frames, one record per line. Without a\n"
                 "FILE, or with -, the records are read from standard input.\n\n"
                 "Commands:\n");
    for (const CommandInfo& info : COMMANDS) {
        std::fprintf(file, "  %-11.*s %.*s\n", static_cast<int>(info.name.size()), info.name.data(),
                     static_cast<int>(info.summary.size()), info.summary.data());
    }
    std::fprintf(
        file,
        "\nOptions:\n"
        "  --from bits|hex|rows  how records are written: 0/1 text (default), hex,\n"
        "                        or rtl_433 bit rows {N}HEX\n"
        "  --to bits|hex         decode, encode, build: print bits (default) or the\n"
        "                        frame's bytes in hex\n"
        "  --json                inspect: one JSON object per record\n"
        "  -h, --help            show this help, or with a command its help\n"
        "  --version             show the version\n\n"
        "Exit status: 0 when every record was converted (inspect: and passed its\n"
        "check), 1 when some record was not, 2 for a usage error or an unreadable file.\n");
}

}  // namespace cli
