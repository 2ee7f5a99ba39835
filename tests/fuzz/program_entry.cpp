// Property: radioframe's main, run on any argument vector, answers as its
// parser says. Help (of the program or of a command) prints what
// print_help prints for the same arguments and --version the version, both
// with status 0 and nothing on standard error; a usage error prints the
// parser's message and the short usage on standard error alone, status 2.
// Of the runs, those that read no file: formats without arguments lists
// every named format, one a line, its name in a column of its own and its
// text behind, a text that reads as the format the name stands for; build
// gives the same messages and status under --to bits, hex and rows, its
// hex being its bits packed into bytes (the last filled with zero bits) and
// its rows the count of those bits before the hex (under the default
// format, the bit text repeats its last character, which is no frame bit). The program runs in a
// child process, as a user runs it.
//
// Input: the arguments after the program name, apart by NUL bytes.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "entry.hpp"
#include "fuzz_support.hpp"
#include "io/input.hpp"
#include "options.hpp"
#include "radioframe/format.hpp"

using fuzzsupport::require;

namespace {

// What print_help or print_short_usage writes.
std::string printed(void (*print)(std::FILE*, const cli::Parsed&), const cli::Parsed& parsed)
{
    char* text = nullptr;
    std::size_t size = 0;
    std::FILE* const memory = open_memstream(&text, &size);
    if (memory == nullptr)
        std::abort();
    print(memory, parsed);
    std::fclose(memory);
    std::string result(text, size);
    std::free(text);
    return result;
}

void short_usage(std::FILE* file, const cli::Parsed&) { cli::print_short_usage(file); }

// The program, standard input empty (build's "-" reads it).
fuzzsupport::ChildRun program(const std::vector<std::string>& args)
{
    return fuzzsupport::run_main_in_child(cli::main_entry, args);
}

cli::Parsed parsed_of(const std::vector<std::string>& args)
{
    const std::vector<std::string_view> words(args.begin() + 1, args.end());
    return cli::parse_arguments(words);
}

std::vector<std::string> lines_of(const std::string& text)
{
    std::vector<std::string> lines;
    for (std::size_t start = 0; start < text.size();) {
        const std::size_t end = text.find('\n', start);
        lines.push_back(text.substr(start, end - start));
        start = end == std::string::npos ? text.size() : end + 1;
    }
    return lines;
}

// The listing of the named formats.
void check_listing(const fuzzsupport::ChildRun& run, const std::vector<std::string>& args)
{
    require(run.err.empty() && run.status == cli::STATUS_OK && run.out.ends_with('\n'),
            "the formats are listed", {run.out, run.err});
    const std::vector<std::string> lines = lines_of(run.out);
    require(lines.size() == radioframe::NAMED_FORMATS.size(), "a line a named format", args);
    std::size_t column = 0;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        const std::size_t name_end = line.find(' ');
        const std::size_t text_at = line.find_first_not_of(' ', name_end);
        require(name_end != std::string::npos && text_at != std::string::npos &&
                    (i == 0 || text_at == column),
                "the names in a column of their own", {line});
        column = text_at;
        const radioframe::ParsedFormat by_name = radioframe::parse_format(line.substr(0, name_end));
        const radioframe::ParsedFormat by_text = radioframe::parse_format(line.substr(text_at));
        require(by_name.ok && by_text.ok && by_name.format == by_text.format,
                "a named format's text is the format of its name", {line});
    }
}

// The bits of a frame as hex, packed into bytes.
std::string packed_hex(std::string_view bits)
{
    static constexpr char DIGITS[] = "0123456789abcdef";
    std::string hex;
    for (std::size_t at = 0; at < bits.size(); at += 8) {
        unsigned byte = 0;
        for (std::size_t i = 0; i < 8; ++i)
            byte = byte << 1 | (at + i < bits.size() && bits[at + i] == '1' ? 1U : 0U);
        hex += DIGITS[byte >> 4];
        hex += DIGITS[byte & 15];
    }
    return hex;
}

// build under --to bits, hex and rows (given last, they are the ones that count).
void check_build(const std::vector<std::string>& args)
{
    fuzzsupport::ChildRun runs[3];
    const char* const targets[3] = {"bits", "hex", "rows"};
    for (int i = 0; i < 3; ++i) {
        std::vector<std::string> with = args;
        with.insert(with.end(), {"--to", targets[i]});
        const cli::Parsed parsed = parsed_of(with);
        if (parsed.request != cli::Request::run ||
            parsed.options.inputs.size() != parsed_of(args).options.inputs.size())
            return;  // past a "--": the words are frames
        runs[i] = program(with);
    }
    require(runs[0].err == runs[1].err && runs[0].err == runs[2].err &&
                runs[0].status == runs[1].status && runs[0].status == runs[2].status,
            "build's messages and status whatever it writes", args);
    const std::vector<std::string> bits = lines_of(runs[0].out);
    const std::vector<std::string> hex = lines_of(runs[1].out);
    const std::vector<std::string> rows = lines_of(runs[2].out);
    require(bits.size() == hex.size() && bits.size() == rows.size(), "a line a frame", args);
    // The default format's encoder writes one character more, the last one again.
    const bool chain = parsed_of(args).options.format == radioframe::DEFAULT_FORMAT;
    for (std::size_t i = 0; i < bits.size(); ++i) {
        std::string_view frame = bits[i];
        if (chain && !frame.empty()) {
            require(frame.size() >= 2 && frame.back() == frame[frame.size() - 2],
                    "the default format's last character repeats", {bits[i]});
            frame.remove_suffix(1);
        }
        // (A frame that build refuses gives an empty line.)
        const std::string expected = frame.empty() ? "" : packed_hex(frame);
        require(hex[i] == expected, "build's hex is its bits packed", {bits[i], hex[i]});
        std::string row;
        if (!frame.empty())
            row.append("{").append(std::to_string(frame.size())).append("}").append(expected);
        require(rows[i] == row, "build's rows are its count of bits and its hex",
                {bits[i], rows[i]});
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::vector<std::string> args = fuzzsupport::arguments_of({data, size}, "radioframe");
    const cli::Parsed parsed = parsed_of(args);
    switch (parsed.request) {
        case cli::Request::help: {
            const fuzzsupport::ChildRun run = program(args);
            require(run.out == printed(cli::print_help, parsed) && run.err.empty() &&
                        run.status == cli::STATUS_OK,
                    "--help prints the help", args);
            return 0;
        }
        case cli::Request::version: {
            const fuzzsupport::ChildRun run = program(args);
            require(run.out == "radioframe " RADIOFRAME_VERSION "\n" && run.err.empty() &&
                        run.status == cli::STATUS_OK,
                    "--version prints the version", args);
            return 0;
        }
        case cli::Request::usage: {
            const fuzzsupport::ChildRun run = program(args);
            require(run.out.empty() &&
                        run.err ==
                            "radioframe: " + parsed.error + "\n" + printed(short_usage, parsed) &&
                        run.status == cli::STATUS_TROUBLE,
                    "a usage error says what is wrong, and the usage", args);
            return 0;
        }
        case cli::Request::run:
            break;
    }
    // Only the commands whose arguments are texts: the others read files.
    if (parsed.options.command == cli::Command::formats && parsed.options.inputs.empty())
        check_listing(program(args), args);
    else if (parsed.options.command == cli::Command::build && parsed.options.inputs.size() < 16)
        check_build(args);
    return 0;
}
