// commands.cpp -- the table of radioframe's commands.
#include "commands.hpp"

#include <algorithm>
#include <array>

#include "guess.hpp"
#include "help.hpp"
#include "run.hpp"

namespace cli {
namespace {

constexpr Notations RECORDS = notation(Source::bits) | notation(Source::hex) |
                              notation(Source::rows) | notation(Source::rtl433);
constexpr Notations STREAMS = notation(Source::unpacked) | notation(Source::packed);
constexpr Notations BITS_HEX = notation(Target::bits) | notation(Target::hex);
constexpr Notations PRINTED = BITS_HEX | notation(Target::rows);

// A command that converts each record on its own, its help made by print_record_help.
constexpr CommandInfo record_command(Command command, std::string_view name,
                                     std::string_view summary, std::uint32_t options)
{
    return {command,           name, summary, Kind::line, options,    RECORDS, 0,
            print_record_help, {},   {},      {},         run_records};
}

// decode and encode: framecodec's steps, their frame the default format's.
constexpr CommandInfo framecodec_command(Command command, std::string_view name,
                                         std::string_view summary, Notations to,
                                         std::string_view details, std::string_view to_lines)
{
    return {command,
            name,
            summary,
            Kind::line,
            OPTION_TO | OPTION_AFTER_SYNC | OPTION_FRAMECODEC_FORMAT,
            RECORDS,
            to,
            print_record_help,
            details,
            to_lines,
            {},
            run_records};
}

constexpr std::array<CommandInfo, 13> COMMANDS = {{
    framecodec_command(
        Command::decode, "decode", "find and decode each capture, as framecodec d does", BITS_HEX,
        "A frame that fails its check is printed with D0 0F in place of its\n"
        "check sequence; a valid frame whose fresh check sequence is D0 0F\n"
        "prints the same. radioframe inspect and radioframe scan report\n"
        "the verdict.\n",
        "  --to bits|hex         print bits (default) or the frame's bytes in hex\n"),
    framecodec_command(Command::encode, "encode",
                       "encode each plain frame for sending, as framecodec e does", PRINTED, {},
                       "  --to bits|hex|rows    print bits (default), the frame's bytes in hex,\n"
                       "                        or the bits to send as a bit row {N}HEX\n"),
    record_command(Command::descramble, "descramble",
                   "descramble each frame's payload, as scramblecodec d does", OPTION_AFTER_SYNC),
    record_command(Command::scramble, "scramble",
                   "scramble each frame's payload, as scramblecodec e does", OPTION_AFTER_SYNC),
    record_command(Command::unstuff, "unstuff",
                   "remove the line code's sync bits, as stuffcodec d does", 0),
    record_command(Command::stuff, "stuff",
                   "insert the line code's sync bits, as stuffcodec e does", 0),
    record_command(Command::expand, "expand", "expand bits into chips, as chipcodec d does", 0),
    record_command(Command::collapse, "collapse", "collapse chips into bits, as chipcodec e does",
                   0),
    {Command::inspect,
     "inspect",
     "show each capture's frame, payload and check verdict",
     Kind::row,
     OPTION_JSON | OPTION_SUMMARY | OPTION_AFTER_SYNC | OPTION_FORMAT,
     RECORDS,
     0,
     print_record_help,
     "One row per record: where the preamble starts, the frame's size, the\n"
     "length byte, the check sequence as received and as computed, the verdict\n"
     "ok or BAD, and the payload. Frames of any size are shown in full. A\n"
     "frame behind an exact sync pattern that decode's search misses (too\n"
     "few bits in front of it) is shown too, marked so. A blank line prints\n"
     "nothing. To find every frame of a record (repeats, a short preamble,\n"
     "trailing bits), use radioframe scan. Under another --format, the\n"
     "record's first frame is shown as radioframe scan finds it: where its\n"
     "preamble would start, and its bytes behind the sync word.\n\n",
     {},
     "  --format FORMAT       the frame format: a name (radioframe formats lists\n"
     "                        them) or key=value pairs (default: default)\n"
     "  --json                one JSON object per record\n"
     "  --summary             counts of records and verdicts on standard error\n",
     run_records},
    {Command::build,
     "build",
     "make the bits to send of frames given in hex",
     Kind::built,
     OPTION_TO | OPTION_FORMAT,
     0,
     PRINTED,
     print_build_help,
     {},
     {},
     {},
     run_build},
    {Command::scan,
     "scan",
     "find every frame in each record or stream, by its length byte",
     Kind::frames,
     OPTION_JSON | OPTION_SUMMARY | OPTION_AFTER_SYNC | OPTION_FORMAT | OPTION_STREAM,
     RECORDS | STREAMS,
     0,
     print_scan_help,
     {},
     {},
     {},
     run_scan},
    {Command::formats,
     "formats",
     "list the named frame formats, or write out each FORMAT given",
     Kind::listing,
     0,
     0,
     0,
     print_formats_help,
     {},
     {},
     {},
     run_formats},
    {Command::guess,
     "guess",
     "find a device's frame format from its captures alone",
     Kind::captures,
     OPTION_JSON | OPTION_AFTER_SYNC,
     RECORDS,
     0,
     print_guess_help,
     {},
     {},
     {},
     run_guess},
}};

// COMMANDS lists the commands in the order of their enumerators.
constexpr bool in_order()
{
    for (std::size_t i = 0; i < COMMANDS.size(); ++i) {
        if (static_cast<std::size_t>(COMMANDS[i].command) != i) {
            return false;
        }
    }
    return true;
}
static_assert(in_order());

}  // namespace

std::span<const CommandInfo> commands() { return COMMANDS; }

const CommandInfo& command_info(Command command)
{
    return COMMANDS.at(static_cast<std::size_t>(command));
}

const CommandInfo* find_command(std::string_view name)
{
    const auto* const found =
        std::find_if(COMMANDS.begin(), COMMANDS.end(),
                     [name](const CommandInfo& info) { return info.name == name; });
    return found != COMMANDS.end() ? found : nullptr;
}

std::string_view command_name(Command command) { return command_info(command).name; }

bool shows_frames(Command command) { return shows_frames(command_info(command).kind); }

}  // namespace cli
