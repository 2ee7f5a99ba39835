// Property: parse_arguments takes any argument vector without fault, and
// what it accepts is what the help documents: a command of the help's list,
// and only the options that the command's own help names, each with a value
// that the help names for it (a word of its list, or a number in its range;
// of an option given twice, the value that counts, the last one).
// A usage error always says what is wrong. Every option that a command's help
// names is accepted with each of its documented values.
//
// Input: the arguments after the program name, apart by NUL bytes.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_support.hpp"
#include "options.hpp"

using fuzzsupport::require;

namespace {

constexpr cli::Command ALL_COMMANDS[] = {
    cli::Command::decode,  cli::Command::encode, cli::Command::descramble, cli::Command::scramble,
    cli::Command::unstuff, cli::Command::stuff,  cli::Command::expand,     cli::Command::collapse,
    cli::Command::inspect, cli::Command::build,  cli::Command::scan,       cli::Command::formats,
    cli::Command::guess,
};

std::string help_of(const cli::Parsed& parsed)
{
    char* text = nullptr;
    std::size_t size = 0;
    std::FILE* const memory = open_memstream(&text, &size);
    if (memory == nullptr)
        std::abort();
    cli::print_help(memory, parsed);
    std::fclose(memory);
    std::string help(text, size);
    std::free(text);
    return help;
}

bool is_word_char(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
}

// What a help says of an option: the words it may take (a list "a|b|c"),
// or the range of its number ("P ... 0 to 32"), or neither for a flag.
struct Documented {
    std::set<std::string> words;
    bool number = false;
    bool text = false;  // a value named by a capital word ("FORMAT"): a text of its own syntax
    int least = 0;
    int most = 0;
};

// The parts of a help that name options: its usage lines, and the left
// column of its option list (up to the gap before the description); the
// description's own range ("0 to 32") follows in the help.
struct Part {
    std::size_t from;
    std::size_t to;
};

std::vector<Part> option_parts(const std::string& help)
{
    std::vector<Part> parts;
    for (std::size_t start = 0; start < help.size();) {
        std::size_t end = help.find('\n', start);
        if (end == std::string::npos)
            end = help.size();
        const std::string_view line(help.data() + start, end - start);
        const std::size_t first = std::min(line.find_first_not_of(' '), line.size());
        if (line.starts_with("Usage:") ||
            (first != 0 && line.substr(first).starts_with("radioframe "))) {
            parts.push_back({start, end});
        } else if (first > 0 && first < line.size() && line[first] == '-') {
            const std::size_t gap = line.find("  ", first);
            parts.push_back({start, gap == std::string_view::npos ? end : start + gap});
        }
        start = end + 1;
    }
    return parts;
}

// Every option a help text names ("-h", "--from", ...) with what it takes:
// each place the option stands, followed by a blank or '=' and a list of
// lowercase words, adds those words; followed by one capital letter, a
// number whose range is the first "A to B" behind it.
void options_in(const std::string& help, const Part& part,
                std::map<std::string, Documented>& options)
{
    for (std::size_t i = part.from; i < part.to; ++i) {
        if (help[i] != '-' || (i > part.from && is_word_char(help[i - 1])))
            continue;
        std::size_t end = i + 1;
        while (end < part.to && is_word_char(help[end]))
            ++end;
        const std::string name = help.substr(i, end - i);
        if (name.size() < 2 || name == "--" || (name[1] != '-' && name.size() != 2)) {
            i = end;
            continue;
        }
        Documented& documented = options[name];
        if (end + 1 < part.to && (help[end] == ' ' || help[end] == '=')) {
            std::size_t at = end + 1;
            std::size_t capitals = at;
            while (capitals < part.to && help[capitals] >= 'A' && help[capitals] <= 'Z')
                ++capitals;
            if (capitals > at + 1 && (capitals == part.to || !is_word_char(help[capitals]))) {
                documented.text = true;
            } else if (help[at] >= 'A' && help[at] <= 'Z' &&
                       (at + 1 == help.size() || !is_word_char(help[at + 1]))) {
                documented.number = true;
                const std::size_t to = help.find(" to ", at);
                if (to != std::string::npos) {
                    std::size_t from = to;
                    while (from > 0 && help[from - 1] >= '0' && help[from - 1] <= '9')
                        --from;
                    documented.least = std::atoi(help.c_str() + from);
                    documented.most = std::atoi(help.c_str() + to + 4);
                }
            } else if (help[at] >= 'a' && help[at] <= 'z') {
                // A list: words apart by '|'; a single word counts only as a list of one
                // when a '|' or ']' closes it, not in the prose.
                std::vector<std::string> words;
                bool list = false;
                for (;;) {
                    std::size_t word_end = at;
                    while (word_end < help.size() && is_word_char(help[word_end]))
                        ++word_end;
                    words.push_back(help.substr(at, word_end - at));
                    if (word_end < help.size() && help[word_end] == '|') {
                        list = true;
                        at = word_end + 1;
                        continue;
                    }
                    list = list || (word_end < help.size() && help[word_end] == ']');
                    break;
                }
                if (list)
                    documented.words.insert(words.begin(), words.end());
            }
        }
        i = end;
    }
}

std::map<std::string, Documented> options_of(const std::string& help)
{
    std::map<std::string, Documented> options;
    for (const Part& part : option_parts(help))
        options_in(help, part, options);
    return options;
}

struct Helps {
    std::set<std::string> commands;
    std::map<cli::Command, std::map<std::string, Documented>> options;
};

const Helps& helps()
{
    static const Helps all = [] {
        Helps made;
        cli::Parsed parsed;
        const std::string full = help_of(parsed);
        for (const cli::Command command : ALL_COMMANDS) {
            const std::string name(cli::command_name(command));
            require(full.find("\n  " + name + " ") != std::string::npos,
                    "the help lists every command", {name, full});
            made.commands.insert(name);
            parsed.has_command = true;
            parsed.options.command = command;
            made.options[command] = options_of(help_of(parsed));
        }
        return made;
    }();
    return all;
}

cli::Parsed parsed_of(const std::vector<std::string>& args)
{
    const std::vector<std::string_view> views(args.begin(), args.end());
    return cli::parse_arguments(views);
}

// Once: each documented option of each command, with each of its values
// (for a number its least and its most), is accepted.
void check_documented_accepted()
{
    static bool checked = false;
    if (checked)
        return;
    checked = true;
    for (const auto& [command, options] : helps().options) {
        const std::string name(cli::command_name(command));
        for (const auto& [option, documented] : options) {
            std::vector<std::vector<std::string>> tries;
            if (documented.number) {
                tries.push_back({name, option, std::to_string(documented.least)});
                tries.push_back({name, option + "=" + std::to_string(documented.most)});
            } else if (documented.text) {
                // The one text every such option takes: the default format's name.
                tries.push_back({name, option, "default"});
            } else if (!documented.words.empty()) {
                for (const std::string& word : documented.words)
                    tries.push_back({name, option, word});
            } else {
                tries.push_back({name, option});
            }
            for (std::vector<std::string>& args : tries) {
                // A scan given a stream's notation is a stream.
                if (option == "--from" && (args[2] == "unpacked" || args[2] == "packed"))
                    args.push_back("--stream");
                if (command == cli::Command::build && option != "-h" && option != "--help")
                    args.push_back("00");
                const cli::Parsed parsed = parsed_of(args);
                require(parsed.request != cli::Request::usage, "a documented option is accepted",
                        args);
            }
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    check_documented_accepted();
    std::vector<std::string> args = fuzzsupport::arguments_of({data, size}, "radioframe");
    args.erase(args.begin());
    const cli::Parsed parsed = parsed_of(args);
    if (parsed.request == cli::Request::usage) {
        require(!parsed.error.empty(), "a usage error says what is wrong", args);
        return 0;
    }
    if (parsed.request != cli::Request::run)
        return 0;
    require(parsed.has_command, "a run has a command", args);
    const cli::Command command = parsed.options.command;
    require(helps().commands.count(std::string(cli::command_name(command))) == 1,
            "the command is one the help lists", args);
    const std::map<std::string, Documented>& documented = helps().options.at(command);

    // Walk the arguments as a user reads the help: the command, options
    // with their values, files; "--" ends the options. An option given
    // again replaces its value, so the value that counts is the last one.
    std::map<std::string, std::string> values;
    bool command_seen = false;
    bool ended = false;
    std::size_t inputs = 0;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (ended || arg.empty() || arg == "-" || arg[0] != '-') {
            if (command_seen)
                ++inputs;
            command_seen = true;
            continue;
        }
        if (arg == "--") {
            ended = true;
            continue;
        }
        const std::size_t equals = arg.find('=');
        const std::string name = arg.substr(0, equals);
        const auto found = documented.find(name);
        require(found != documented.end(), "an accepted option is in its command's help", args);
        const Documented& option = found->second;
        const bool takes_value = option.number || option.text || !option.words.empty();
        require(takes_value || equals == std::string::npos, "a flag takes no value", args);
        if (!takes_value)
            continue;
        std::string value;
        if (equals != std::string::npos) {
            value = arg.substr(equals + 1);
        } else {
            require(i + 1 < args.size(), "an option's value follows it", args);
            value = args[++i];
        }
        values[name] = value;
    }
    for (const auto& [name, value] : values) {
        const Documented& option = documented.at(name);
        if (option.text) {
            continue;  // its own syntax, checked by its own parser and fuzz target
        }
        if (option.number) {
            require(!value.empty() && value.find_first_not_of("0123456789") == std::string::npos,
                    "a number is digits", args);
            const int number = std::atoi(value.c_str());
            require(number >= option.least && number <= option.most,
                    "a number lies in its documented range", args);
        } else {
            require(option.words.count(value) == 1, "a value is one the help names", args);
        }
    }
    require(inputs == parsed.options.inputs.size(), "every other argument is an input", args);
    return 0;
}
