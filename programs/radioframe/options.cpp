// options.cpp -- the command line read against the table of commands.
#include "options.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <initializer_list>
#include <utility>

namespace cli {
namespace {

// What the arguments gave so far, besides the options themselves.
struct Reading {
    Parsed parsed;
    bool help = false;
    bool version = false;
    bool options_ended = false;  // after "--"
    bool from_given = false;
    bool to_given = false;
    bool scan_option = false;  // --stream, --preamble-bits or --sync-errors
    bool format_given = false;
};

constexpr std::array<std::pair<std::string_view, Source>, 6> SOURCES = {{
    {"bits", Source::bits},
    {"hex", Source::hex},
    {"rows", Source::rows},
    {"rtl433", Source::rtl433},
    {"unpacked", Source::unpacked},
    {"packed", Source::packed},
}};

constexpr std::array<std::pair<std::string_view, Target>, 3> TARGETS = {{
    {"bits", Target::bits},
    {"hex", Target::hex},
    {"rows", Target::rows},
}};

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

// Each option's reading of its value (the flags get none); a message when it is wrong.
using ValueReader = std::string (*)(Reading& reading, std::string_view value);

std::string read_from(Reading& reading, std::string_view value)
{
    const auto* const found = std::find_if(SOURCES.begin(), SOURCES.end(),
                                           [&](const auto& s) { return s.first == value; });
    if (found == SOURCES.end()) {
        return "--from takes bits, hex, rows or rtl433, not '" + std::string(value) + "'";
    }
    reading.parsed.options.from = found->second;
    reading.from_given = true;
    return {};
}

std::string read_to(Reading& reading, std::string_view value)
{
    const auto* const found = std::find_if(TARGETS.begin(), TARGETS.end(),
                                           [&](const auto& t) { return t.first == value; });
    if (found == TARGETS.end()) {
        return "--to takes bits, hex or rows, not '" + std::string(value) + "'";
    }
    reading.parsed.options.to = found->second;
    reading.to_given = true;
    return {};
}

std::string read_format(Reading& reading, std::string_view value)
{
    const radioframe::ParsedFormat format = radioframe::parse_format(value);
    if (!format.ok) {
        return "--format: " + std::string(format.error());
    }
    reading.parsed.options.format = format.format;
    reading.format_given = true;
    return {};
}

std::string read_preamble_bits(Reading& reading, std::string_view value)
{
    reading.scan_option = true;
    return number_in(value, 0, radioframe::SCAN_MAX_PREAMBLE_BITS,
                     reading.parsed.options.preamble_bits)
               ? std::string()
               : "--preamble-bits takes a number from 0 to 32";
}

std::string read_sync_errors(Reading& reading, std::string_view value)
{
    reading.scan_option = true;
    return number_in(value, 0, radioframe::SCAN_MAX_SYNC_ERRORS, reading.parsed.options.sync_errors)
               ? std::string()
               : "--sync-errors takes a number from 0 to 4";
}

std::string set_help(Reading& reading, std::string_view /*value*/)
{
    reading.help = true;
    return {};
}

std::string set_version(Reading& reading, std::string_view /*value*/)
{
    reading.version = true;
    return {};
}

std::string set_json(Reading& reading, std::string_view /*value*/)
{
    reading.parsed.options.json = true;
    return {};
}

std::string set_summary(Reading& reading, std::string_view /*value*/)
{
    reading.parsed.options.summary = true;
    return {};
}

std::string set_after_sync(Reading& reading, std::string_view /*value*/)
{
    reading.parsed.options.after_sync = true;
    return {};
}

std::string set_stream(Reading& reading, std::string_view /*value*/)
{
    reading.parsed.options.stream = true;
    reading.scan_option = true;
    return {};
}

std::string end_options(Reading& reading, std::string_view /*value*/)
{
    reading.options_ended = true;
    return {};
}

struct OptionSyntax {
    std::string_view name;
    // For an option with a value, the message when the value is missing;
    // empty for a flag, which stands alone.
    std::string_view missing;
    ValueReader take;
};

constexpr std::array<OptionSyntax, 13> OPTIONS = {{
    {"--", {}, end_options},
    {"-h", {}, set_help},
    {"--help", {}, set_help},
    {"--version", {}, set_version},
    {"--json", {}, set_json},
    {"--summary", {}, set_summary},
    {"--after-sync", {}, set_after_sync},
    {"--stream", {}, set_stream},
    {"--from", "--from needs a value: bits, hex, rows or rtl433", read_from},
    {"--to", "--to needs a value: bits, hex or rows", read_to},
    {"--format", "--format needs a value: a format's name or key=value pairs", read_format},
    {"--preamble-bits", "--preamble-bits takes a number from 0 to 32", read_preamble_bits},
    {"--sync-errors", "--sync-errors takes a number from 0 to 4", read_sync_errors},
}};

// Whether `arg` is option `syntax`: a flag alone, an option with a value
// alone or as "name=value".
bool is_option(std::string_view arg, const OptionSyntax& syntax)
{
    if (syntax.missing.empty()) {
        return arg == syntax.name;
    }
    return arg.substr(0, syntax.name.size()) == syntax.name &&
           (arg.size() == syntax.name.size() || arg[syntax.name.size()] == '=');
}

// Reads option `syntax`, args[i], and its value (after '=' in the same
// argument, or the next argument, which `i` then steps over).
std::string read_option(Reading& reading, const OptionSyntax& syntax,
                        const std::vector<std::string_view>& args, std::size_t& i)
{
    const std::string_view arg = args[i];
    if (syntax.missing.empty()) {
        return syntax.take(reading, {});
    }
    if (arg.size() > syntax.name.size()) {
        return syntax.take(reading, arg.substr(syntax.name.size() + 1));
    }
    if (i + 1 >= args.size()) {
        return std::string(syntax.missing);
    }
    return syntax.take(reading, args[++i]);
}

// Reads args[i]: the command, an input or an option.
std::string read_argument(Reading& reading, const std::vector<std::string_view>& args,
                          std::size_t& i)
{
    const std::string_view arg = args[i];
    const bool positional = reading.options_ended || arg == "-" || arg.empty() || arg[0] != '-';
    if (!positional) {
        const auto* const syntax = std::find_if(OPTIONS.begin(), OPTIONS.end(),
                                                [arg](const auto& o) { return is_option(arg, o); });
        if (syntax == OPTIONS.end()) {
            return "unknown option '" + std::string(arg) + "'";
        }
        return read_option(reading, *syntax, args, i);
    }
    Parsed& parsed = reading.parsed;
    if (parsed.has_command) {
        parsed.options.inputs.emplace_back(arg);
        return {};
    }
    const CommandInfo* const info = find_command(arg);
    if (info == nullptr) {
        return "unknown command '" + std::string(arg) + "'";
    }
    parsed.options.command = info->command;
    parsed.has_command = true;
    return {};
}

// "a, b and c": the commands whose entry `takes`, in the table's order.
template <typename Takes>
std::string commands_that(Takes takes)
{
    std::vector<std::string_view> names;
    for (const CommandInfo& info : commands()) {
        if (takes(info)) {
            names.push_back(info.name);
        }
    }
    std::string list;
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (i > 0) {
            list += i + 1 == names.size() ? " and " : ", ";
        }
        list += names[i];
    }
    return list;
}

// "--json is an option of inspect, scan and guess".
std::string option_of(std::string_view option, std::uint32_t bit)
{
    return std::string(option) + " is an option of " +
           commands_that([bit](const CommandInfo& info) { return (info.options & bit) != 0; });
}

// "bits, hex, rows or rtl433": the notations of `set`.
std::string notations_of(Notations set)
{
    std::string list;
    auto left = static_cast<std::size_t>(std::popcount(set));
    for (const auto& [word, source] : SOURCES) {
        if ((set & notation(source)) != 0) {
            list += word;
            --left;
            list += left > 1 ? ", " : left == 1 ? " or " : "";
        }
    }
    return list;
}

// Why the command does not take the options given, or the first of them that
// it does not take; empty when it takes them all.
std::string option_refusal(const Reading& reading)
{
    const Options& options = reading.parsed.options;
    const CommandInfo& info = command_info(options.command);
    if (reading.to_given && info.to == 0) {
        return option_of("--to", OPTION_TO);
    }
    if (reading.to_given && (info.to & notation(options.to)) == 0) {
        const Notations to = notation(options.to);
        return "--to " + std::string(TARGETS.at(static_cast<std::size_t>(options.to)).first) +
               " is an option of " +
               commands_that([to](const CommandInfo& c) { return (c.to & to) != 0; });
    }
    if (options.json && (info.options & OPTION_JSON) == 0) {
        return option_of("--json", OPTION_JSON);
    }
    // guess reads its captures all at once, never as a stream: it names the
    // notations it reads. The record commands are told of --stream below.
    if (info.kind == Kind::captures && (info.from & notation(options.from)) == 0) {
        return std::string(info.name) + " reads " + notations_of(info.from);
    }
    if (options.summary && (info.options & OPTION_SUMMARY) == 0) {
        return option_of("--summary", OPTION_SUMMARY);
    }
    if (reading.scan_option && (info.options & OPTION_STREAM) == 0) {
        return "--stream, --preamble-bits and --sync-errors are options of " +
               commands_that([](const CommandInfo& c) { return (c.options & OPTION_STREAM) != 0; });
    }
    if (options.after_sync && (info.options & OPTION_AFTER_SYNC) == 0) {
        return option_of("--after-sync", OPTION_AFTER_SYNC);
    }
    if (reading.from_given && info.from == 0) {
        return "build reads hex; --from is not one of its options";
    }
    return {};
}

// Why the notation, the stream or the format given do not go together, or
// do not suit the command; empty when they do.
std::string notation_refusal(const Reading& reading)
{
    const Options& options = reading.parsed.options;
    const CommandInfo& info = command_info(options.command);
    const bool bytes = options.from == Source::unpacked || options.from == Source::packed;
    if (bytes && !options.stream) {
        return "--from unpacked and --from packed read a stream: add --stream";
    }
    if (options.stream && !bytes && options.from != Source::bits) {
        return "--stream reads bits, unpacked or packed, not records";
    }
    if ((info.options & OPTION_FRAMECODEC_FORMAT) != 0 &&
        options.format != radioframe::DEFAULT_FORMAT) {
        return "--format: decode and encode are framecodec's steps and keep its frame, "
               "the default format; build makes frames of any format";
    }
    if (reading.format_given && (info.options & (OPTION_FORMAT | OPTION_FRAMECODEC_FORMAT)) == 0) {
        return "--format is an option of build, decode, encode, inspect and scan";
    }
    if (info.kind == Kind::listing) {
        for (const std::string& text : options.inputs) {
            const radioframe::ParsedFormat format = radioframe::parse_format(text);
            if (!format.ok) {
                return "'" + text + "': " + std::string(format.error());
            }
        }
    }
    if (info.kind == Kind::built && options.inputs.empty()) {
        return "build needs at least one frame in hex, or - for standard input";
    }
    return {};
}

Parsed usage_error(std::string message)
{
    Parsed parsed;
    parsed.request = Request::usage;
    parsed.error = std::move(message);
    return parsed;
}

}  // namespace

RecordSettings record_settings(const Options& options)
{
    RecordSettings settings;
    settings.command = options.command;
    settings.kind = command_info(options.command).kind;
    settings.from = options.from;
    settings.to = options.to;
    settings.json = options.json;
    settings.colour = options.colour;
    settings.after_sync = options.after_sync;
    settings.preamble_bits = options.preamble_bits;
    settings.sync_errors = options.sync_errors;
    settings.format = options.format;
    settings.scan_format = options.scan_format;
    return settings;
}

Parsed parse_arguments(const std::vector<std::string_view>& args)
{
    Reading reading;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (std::string error = read_argument(reading, args, i); !error.empty()) {
            return usage_error(std::move(error));
        }
    }
    Parsed& parsed = reading.parsed;
    if (reading.help) {
        parsed.request = Request::help;
        return parsed;
    }
    if (reading.version) {
        parsed.request = Request::version;
        return parsed;
    }
    if (!parsed.has_command) {
        return usage_error("no command given");
    }
    for (const auto refusal : {option_refusal, notation_refusal}) {
        if (std::string error = refusal(reading); !error.empty()) {
            return usage_error(std::move(error));
        }
    }
    // scan and inspect never read the preamble: a format whose frames are
    // otherwise the default's reads them as the default does.
    Options& options = parsed.options;
    radioframe::FrameFormat frames = options.format;
    frames.preamble = radioframe::DEFAULT_FORMAT.preamble;
    if (shows_frames(command_info(options.command).kind) && frames != radioframe::DEFAULT_FORMAT) {
        auto made = std::make_shared<radioframe::ScanFormat>();
        radioframe::scan_format_make(*made, options.format);
        options.scan_format = std::move(made);
    }
    return parsed;
}

}  // namespace cli
