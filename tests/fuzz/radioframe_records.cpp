// Property: radioframe gives one output line per record, whatever the input
// holds, for every command and notation. The first byte picks the command
// (its low four bits) and the input's name, the second --from, --to and
// --json; the rest is the input file. Records are
// the input's lines (LF or CR LF, the last without a line end), or with
// --from rows each row of them, so the output holds exactly as many newlines
// as the input has records (inspect none for a blank line), outside the
// inspect rows and objects, which hold none of their own; scan and rtl_433's
// output, whose lines depend on what they find, give whole lines. Each line
// that the four programs' commands give for a record of bit text is what the
// reference model's program prints for it, or an empty line when it refuses
// it. The same input as a regular file, which the program shares out by
// offset, gives the same output, standard error and status; the whole run
// with the file named twice gives its output and messages twice, and the
// counts behind them where asked for; and read in ranges of any size, it
// gives each record once, in order.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include <sys/mman.h>
#include <unistd.h>

#include "convert.hpp"
#include "fuzz_support.hpp"
#include "io/output.hpp"
#include "io/records.hpp"
#include "model.hpp"
#include "run.hpp"

using fuzzsupport::require;

namespace {

constexpr cli::Command COMMANDS[] = {
    cli::Command::decode,  cli::Command::encode, cli::Command::descramble, cli::Command::scramble,
    cli::Command::unstuff, cli::Command::stuff,  cli::Command::expand,     cli::Command::collapse,
    cli::Command::inspect, cli::Command::build,  cli::Command::scan,
};

// The model's program and mode of the commands that are one of the four programs.
struct ModelOf {
    cli::Command command;
    model::Program program;
    const char* mode;
};

constexpr ModelOf MODELS[] = {
    {cli::Command::decode, model::Program::framecodec, "d"},
    {cli::Command::encode, model::Program::framecodec, "e"},
    {cli::Command::descramble, model::Program::scramblecodec, "d"},
    {cli::Command::scramble, model::Program::scramblecodec, "e"},
    {cli::Command::unstuff, model::Program::stuffcodec, "d"},
    {cli::Command::stuff, model::Program::stuffcodec, "e"},
    {cli::Command::expand, model::Program::chipcodec, "d"},
    {cli::Command::collapse, model::Program::chipcodec, "e"},
};

std::vector<std::string> records_of(std::string_view lines);

// The output lines the records of `input` give: one each, one for each row
// of a line of rows, and none from inspect for a blank line.
std::size_t lines_for(const cli::Options& options, const std::string& input)
{
    std::size_t lines = 0;
    std::vector<cli::LineRow> rows;
    for (const std::string& record : records_of(input)) {
        if (options.command == cli::Command::build) {
            ++lines;
        } else if (cli::is_blank_record(record)) {
            lines += options.command == cli::Command::inspect ? 0 : 1;
        } else if (options.from == cli::Source::rows) {
            cli::split_rows(record, rows);
            lines += rows.size();
        } else {
            ++lines;
        }
    }
    return lines;
}

// What convert_stream writes for the input read through `in`, and its status.
struct Converted {
    bool opened = false;   // the memory files for output and errors
    bool written = false;  // the output was flushed
    std::string output;
    std::string errors;
    int status = -1;
};

// Names of the input as a user may give them, each quoted its own way in
// messages and JSON: quotes, a backslash, a tab and a line end, UTF-8, bytes
// that are not UTF-8, a C1 control.
constexpr std::string_view NAMES[] = {
    "fuzz",
    "a\"b\\c",
    "tab\tline\nend",
    "caf\xc3\xa9 \xf0\x9f\x93\xa1",
    "bad\xff\xc0\xe0\x80",
    "c1\xc2\x85",
};

Converted converted(const cli::Options& options, std::FILE* in, std::string_view name)
{
    Converted run;
    if (in == nullptr)
        return run;
    run.opened = true;
    const fuzzsupport::ChildRun ran =
        fuzzsupport::run_in_memory([&](std::FILE* memory, std::FILE* err) {
            cli::Sink out = cli::open_sink(memory);
            const int status = cli::convert_stream(options, in, name, out, err);
            run.written = cli::sink_flush(out);
            return status;
        });
    run.status = ran.status;
    run.output = ran.out;
    run.errors = ran.err;
    return run;
}

// Each output line against the model, for a command of the four programs
// reading bit text: the program's output without its final newline, or an
// empty line for what it refuses. Records holding a NUL, which no argument
// can, and blank ones, which radioframe leaves blank, are not compared.
void check_model(const cli::Options& options, const std::string& input, const std::string& output,
                 const std::vector<std::string>& args)
{
    const ModelOf* found = nullptr;
    for (const ModelOf& entry : MODELS)
        found = entry.command == options.command ? &entry : found;
    if (found == nullptr || options.from != cli::Source::bits || options.to != cli::Target::bits)
        return;
    std::string_view lines = output;
    for (const std::string& record : records_of(input)) {
        const std::size_t end = lines.find('\n');
        require(end != std::string_view::npos, "a line for every record", args);
        const std::string_view line = lines.substr(0, end);
        lines.remove_prefix(end + 1);
        if (record.find('\0') != std::string::npos || cli::is_blank_record(record))
            continue;
        const model::Outcome outcome = model::run(found->program, {"fuzz", found->mode, record});
        std::string expected = outcome.status == 0 ? outcome.out : std::string();
        if (!expected.empty() && expected.back() == '\n')
            expected.pop_back();
        require(line == expected, "each line is what the model prints for its record",
                {args[0], record, std::string(line), expected});
    }
}

// `input` as a file of its own, which has no name.
int file_of(const std::string& input)
{
    const int fd = memfd_create("radioframe_records", 0);
    if (fd >= 0 && write(fd, input.data(), input.size()) == static_cast<ssize_t>(input.size()) &&
        lseek(fd, 0, SEEK_SET) == 0)
        return fd;
    if (fd >= 0)
        close(fd);
    return -1;
}

std::vector<std::string> records_of(std::string_view lines)
{
    std::vector<std::string> records;
    for (std::string_view record; cli::take_record(lines, record);)
        records.emplace_back(record);
    return records;
}

// The whole run as the program makes it, the file named twice on its
// command line (with --summary where the command takes it): the output of
// each in turn, the messages of each in turn and the counts behind them.
void check_whole_run(cli::Options options, int fd, const std::vector<std::string>& args)
{
    const std::string path = "/proc/self/fd/" + std::to_string(fd);
    options.inputs = {path, path};
    options.summary = cli::shows_frames(options.command);
    std::FILE* const file = std::fopen(path.c_str(), "rb");
    require(file != nullptr, "the file opens by its name", args);
    const Converted once = converted(options, file, path);
    std::fclose(file);
    const fuzzsupport::ChildRun ran =
        fuzzsupport::run_in_memory([&](std::FILE* memory, std::FILE* err) {
            cli::Sink out = cli::open_sink(memory);
            return cli::run(options, out, err);
        });
    const std::string& whole = ran.out;
    const std::string& errors = ran.err;
    const int status = ran.status;
    require(whole == once.output + once.output, "a file named twice gives its output twice", args);
    require(errors.starts_with(once.errors + once.errors),
            "a file named twice gives its messages twice", args);
    require((errors.size() > 2 * once.errors.size()) == options.summary,
            "the counts follow the messages where asked for", args);
    if (options.command == cli::Command::scan)
        require(status == cli::STATUS_OK || status == cli::STATUS_RECORDS, "a scan's status", args);
    else
        require(status == once.status, "the run's status is the file's", args);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 2)
        return 0;
    cli::Options options;
    options.command = COMMANDS[(data[0] & 15) % std::size(COMMANDS)];
    // --from rtl433 where bits 0-1 say hex and bit 5 is set.
    options.from = static_cast<cli::Source>(data[1] % 3);
    if (options.from == cli::Source::hex && (data[1] & 32) != 0)
        options.from = cli::Source::rtl433;
    const bool to_rows =
        options.command == cli::Command::encode || options.command == cli::Command::build;
    options.to = (data[1] & 4) == 0               ? cli::Target::bits
                 : to_rows && (data[1] & 64) != 0 ? cli::Target::rows
                                                  : cli::Target::hex;
    options.json = (data[1] & 8) != 0 && cli::shows_frames(options.command);
    options.colour = (data[1] & 16) != 0;
    std::string input(reinterpret_cast<const char*>(data) + 2, size - 2);
    const std::vector<std::string> args = {std::string(cli::command_name(options.command)), input};

    // An empty memory file cannot be opened; /dev/null is one.
    std::FILE* const in =
        input.empty() ? std::fopen("/dev/null", "rb") : fmemopen(input.data(), input.size(), "rb");
    const std::string_view name = NAMES[(data[0] >> 4) % std::size(NAMES)];
    const Converted run = converted(options, in, name);
    require(in != nullptr && run.opened, "memory files open", args);
    require(run.written, "the output is written", args);
    std::fclose(in);
    const std::string& output = run.output;
    const int status = run.status;

    std::size_t lines = 0;
    for (const char c : output)
        lines += c == '\n';
    if (options.command != cli::Command::scan && options.from != cli::Source::rtl433)
        require(lines == lines_for(options, input), "one output line per record", args);
    require(output.empty() || output.back() == '\n', "every line ends", args);
    check_model(options, input, output, args);
    require(status == cli::STATUS_OK || status == cli::STATUS_RECORDS, "a record status", args);

    const int fd = file_of(input);
    require(fd >= 0, "a file of the input", args);
    std::FILE* const file = fdopen(dup(fd), "rb");
    require(file != nullptr, "the file opens", args);
    const Converted file_run = converted(options, file, name);
    std::fclose(file);
    require(file_run.written && file_run.output == output, "a file gives the same output", args);
    require(file_run.status == status, "a file gives the same status", args);
    require(file_run.errors == run.errors, "a file gives the same standard error", args);
    if (options.command != cli::Command::build)
        check_whole_run(options, fd, args);

    const auto range = static_cast<off_t>(1 + input.size() % 97);
    const auto file_size = static_cast<off_t>(input.size());
    std::vector<std::string> by_range;
    cli::PageBuffer text_buffer;
    for (off_t begin = 0; begin < file_size; begin += range) {
        std::string_view share;
        off_t after = 0;
        int error = 0;
        require(cli::read_lines_at(fd, begin, std::min(begin + range, file_size), text_buffer,
                                   share, after, error),
                "a range reads", args);
        for (auto& record : records_of(share))
            by_range.push_back(std::move(record));
    }
    close(fd);
    require(by_range == records_of(input), "ranges give each record once", args);
    return 0;
}
