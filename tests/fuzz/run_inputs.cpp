// Property: a whole run over a list of inputs gives, input by input and in
// order, what each input gives alone: its output, its messages, and the
// worst status among them. The inputs are one file named once or more,
// standard input ("-": a regular file, a pipe, or a directory, which does
// not read) and a name that does not open; for build and formats, texts of
// their own (build's messages name the argument by its place, so only their
// number is compared). A file read by scan --stream gives what its bits
// give as one stream read in one loop (the run's status adds whether any
// frame was found); a file read by ranges gives the same with one, two or
// three threads sharing them out. A stop signal that comes while the output
// is written ends the run at a line end: what it wrote is the start of the
// whole run's output.
//
// Input: the first byte picks the command (CASES), the second the list of
// inputs, the third how standard input is given, the threads, scan's JSON
// and where the stop comes; the rest is the file. For build, a set bit 0x20
// of the third byte reads the file's second line as the frame format its
// frames are built under (where it reads as one).
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include "entry.hpp"
#include "fuzz_support.hpp"
#include "io/output.hpp"
#include "io/ranges.hpp"
#include "io/stop.hpp"
#include "io/stream.hpp"
#include "json.hpp"
#include "radioframe/format.hpp"
#include "run.hpp"
#include "tally.hpp"

using fuzzsupport::require;

namespace {

struct Case {
    cli::Command command;
    cli::Source from;
    bool stream;
};

constexpr Case CASES[] = {
    {cli::Command::decode, cli::Source::bits, false},
    {cli::Command::expand, cli::Source::bits, false},
    {cli::Command::inspect, cli::Source::bits, false},
    {cli::Command::scan, cli::Source::bits, false},
    {cli::Command::decode, cli::Source::rows, false},
    {cli::Command::scan, cli::Source::bits, true},
    {cli::Command::scan, cli::Source::packed, true},
    {cli::Command::scan, cli::Source::unpacked, true},
    {cli::Command::build, cli::Source::bits, false},
    {cli::Command::formats, cli::Source::bits, false},
    {cli::Command::scan, cli::Source::rtl433, false},
};

constexpr const char* MISSING = "/nonexistent/radioframe-fuzz";

// What a run wrote on its output and its messages, and its status.
using Ran = fuzzsupport::ChildRun;

enum class Stdin { file, pipe, directory };

// Standard input from now: the file's text from its start, a pipe that
// holds it all (a short text only) and then ends, or a directory, which
// does not read.
void set_stdin(const std::string& text, Stdin kind)
{
    int fd = -1;
    if (kind == Stdin::directory) {
        fd = open("/", O_RDONLY | O_DIRECTORY);
        if (fd < 0)
            std::abort();
    } else if (kind == Stdin::pipe) {
        int ends[2];
        if (pipe(ends) != 0)
            std::abort();
        fcntl(ends[1], F_SETPIPE_SZ, 1 << 16);
        if (write(ends[1], text.data(), text.size()) != static_cast<ssize_t>(text.size()))
            std::abort();
        close(ends[1]);
        fd = ends[0];
    } else {
        fd = memfd_create("stdin", 0);
        if (fd < 0 || write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size()))
            std::abort();
        lseek(fd, 0, SEEK_SET);
    }
    if (dup2(fd, STDIN_FILENO) < 0)
        std::abort();
    close(fd);
    clearerr(stdin);
    std::fseek(stdin, 0, SEEK_SET);  // what the last run left in its buffer is gone
}

Ran whole_run(const cli::Options& options)
{
    return fuzzsupport::run_in_memory([&](std::FILE* memory, std::FILE* err) {
        cli::Sink out = cli::open_sink(memory);
        return cli::run(options, out, err);
    });
}

// scan --stream over the text as a stream without a descriptor, read in one loop.
Ran plain_stream(const cli::Options& options, std::string text, const std::string& name)
{
    std::FILE* const in =
        text.empty() ? std::fopen("/dev/null", "rb") : fmemopen(text.data(), text.size(), "rb");
    if (in == nullptr)
        std::abort();
    const Ran ran = fuzzsupport::run_in_memory([&](std::FILE* memory, std::FILE* err) {
        cli::Sink out = cli::open_sink(memory);
        cli::Tally tally;
        const int status =
            cli::scan_stream(cli::record_settings(options), in, name, out, err, tally);
        cli::sink_flush(out);
        return status;
    });
    std::fclose(in);
    return ran;
}

// The program itself, as its main runs it, on the argument vector; in a
// child process, its standard output and error in memory files.
Ran program_run(const std::vector<std::string>& args)
{
    std::vector<std::string> words = {"radioframe"};
    words.insert(words.end(), args.begin(), args.end());
    const fuzzsupport::ChildRun child =
        fuzzsupport::run_main_in_child(cli::main_entry, words, fuzzsupport::SAME_INPUT);
    return {child.out, child.err, child.status};
}

// The run in a child process whose output goes through a small pipe; a
// stop signal comes once `after` bytes of it were read. Returns what it wrote.
std::string stopped_run(const cli::Options& options, std::size_t after)
{
    int ends[2];
    if (pipe(ends) != 0)
        std::abort();
    fcntl(ends[0], F_SETPIPE_SZ, 4096);
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child < 0)
        std::abort();
    if (child == 0) {
        close(ends[0]);
        std::FILE* const out_file = fdopen(ends[1], "wb");
        std::FILE* const err = std::fopen("/dev/null", "wb");
        if (out_file == nullptr || err == nullptr)
            _exit(3);
        cli::Sink out = cli::open_sink(out_file);
        // As a run started from a shell: the stop signal not ignored (a
        // background job's SIGINT is).
        std::signal(SIGTERM, SIG_DFL);
        cli::stop::watch();
        cli::run(options, out, err);
        fuzzsupport::write_child_counts();
        _exit(0);
    }
    close(ends[1]);
    std::string got;
    bool stopped = false;
    char block[4096];
    for (;;) {
        const ssize_t n = read(ends[0], block, sizeof block);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        got.append(block, static_cast<std::size_t>(n));
        if (!stopped && got.size() >= after) {
            kill(child, SIGTERM);
            stopped = true;
        }
    }
    close(ends[0]);
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    require(WIFEXITED(status) && WEXITSTATUS(status) == 0, "a stopped run ends as it should",
            {got});
    return got;
}

// The file read by ranges with `helpers` threads, whatever its size calls for.
Ran by_ranges(const cli::Options& options, int fd, off_t size, const std::string& name,
              std::size_t helpers)
{
    return fuzzsupport::run_in_memory([&](std::FILE* memory, std::FILE* err) {
        cli::Sink out = cli::open_sink(memory);
        cli::Sink messages = cli::open_sink(err);
        out.before = &messages;
        const std::string shown = cli::quoting::shown_name(name);
        const std::string json = cli::quoting::json_string(name);
        const cli::RecordSettings settings = cli::record_settings(options);
        cli::Input input{settings, shown, json, out, messages, 0, cli::STATUS_OK, {}};
        cli::ranges::convert(input, fd, 0, size, helpers);
        cli::sink_flush(out);
        cli::sink_flush(messages);
        return input.status;
    });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 3)
        return 0;
    const Case& chosen = CASES[data[0] % std::size(CASES)];
    const std::string text(reinterpret_cast<const char*>(data) + 3, size - 3);
    cli::Options options;
    options.command = chosen.command;
    options.from = chosen.from;
    options.stream = chosen.stream;
    options.json = options.command == cli::Command::scan && (data[2] & 0x40) != 0;
    const Stdin stdin_kind = (data[2] & 1) != 0 && text.size() < (1 << 16) ? Stdin::pipe
                             : (data[2] & 0x80) != 0                       ? Stdin::directory
                                                                           : Stdin::file;

    const int fd = memfd_create("fuzz", 0);
    require(fd >= 0, "a memory file", {});
    require(write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size()),
            "the memory file holds the input", {});
    const std::string path = "/proc/self/fd/" + std::to_string(fd);
    // build's and formats' arguments are texts: the input's first line.
    const bool texts =
        options.command == cli::Command::build || options.command == cli::Command::formats;
    // (An argument holds no NUL; "-" is standard input.)
    std::string first_line =
        text.substr(0, std::min({text.find('\n'), text.find('\0'), std::size_t{200}}));
    if (first_line == "-")
        first_line.clear();
    if (options.command == cli::Command::build && (data[2] & 0x20) != 0) {
        const std::size_t start = std::min(text.find('\n'), text.size());
        const std::string rest = text.substr(start == text.size() ? start : start + 1);
        const radioframe::ParsedFormat format =
            radioframe::parse_format(std::string_view(rest).substr(0, rest.find('\n')));
        if (format.ok)
            options.format = format.format;
    }

    // The list: up to three of the file, standard input (once) and a name
    // that does not open.
    std::vector<std::string> entries;
    bool stdin_named = false;
    for (unsigned i = 0, count = 1 + (data[1] >> 6) % 3; i < count; ++i) {
        const unsigned kind = (data[1] >> (2 * i)) & 3;
        if (kind == 2 && !stdin_named) {
            entries.push_back("-");
            stdin_named = true;
        } else if (kind == 3 && !texts) {
            entries.push_back(MISSING);
        } else {
            entries.push_back(texts ? first_line : path);
        }
    }
    std::vector<std::string> args = {std::string(cli::command_name(options.command))};
    args.insert(args.end(), entries.begin(), entries.end());

    // Each alone, then all at once.
    Ran expected;
    expected.status = cli::STATUS_OK;
    for (const std::string& entry : entries) {
        cli::Options alone = options;
        alone.inputs = {entry};
        set_stdin(text, stdin_kind);
        const Ran ran = whole_run(alone);
        if (entry == MISSING) {
            require(ran.out.empty() && ran.status == cli::STATUS_TROUBLE &&
                        ran.err ==
                            std::string("radioframe: ") + MISSING + ": No such file or directory\n",
                    "a name that does not open is named in its message", args);
        }
        if (entry == "-" && stdin_kind == Stdin::directory && !texts) {
            require(ran.out.empty() && ran.status == cli::STATUS_TROUBLE &&
                        ran.err.starts_with("radioframe: -") &&
                        ran.err.ends_with(": Is a directory\n"),
                    "standard input that does not read is named in its message", args);
        }
        if (entry == path && options.stream) {
            const Ran plain = plain_stream(options, text, path);
            require(ran.out == plain.out && ran.err == plain.err && ran.status >= plain.status,
                    "a file read as a stream gives what its bits give", args);
        }
        if (entry == path && !options.stream && !texts) {
            // However many threads share its ranges out.
            const Ran shared = by_ranges(options, fd, static_cast<off_t>(text.size()), path,
                                         1 + (data[2] >> 2) % 3);
            require(shared.out == ran.out && shared.err == ran.err,
                    "a file's ranges give the same whatever the threads", args);
        }
        expected.out += ran.out;
        expected.err += ran.err;
        expected.status = std::max(expected.status, ran.status);
    }
    options.inputs = entries;
    set_stdin(text, stdin_kind);
    const Ran all = whole_run(options);
    require(all.out == expected.out, "the inputs' output, each in turn", args);
    // build's messages name the argument by its place in the list.
    if (options.command == cli::Command::build)
        require(std::count(all.err.begin(), all.err.end(), '\n') ==
                    std::count(expected.err.begin(), expected.err.end(), '\n'),
                "the arguments' messages", args);
    else
        require(all.err == expected.err, "the inputs' messages, each in turn", args);
    if (options.command == cli::Command::scan)
        require(all.status >= cli::STATUS_OK && all.status <= expected.status,
                "a scan's status is at most its worst input's", args);
    else
        require(all.status == expected.status, "the run's status is its worst input's", args);

    // The program on the same arguments, where they say all the options do
    // (no text that reads as an option). Its parser refuses a build or
    // formats text that is no format or frame, with the usage.
    const bool plain_words = std::none_of(entries.begin(), entries.end(), [](const std::string& e) {
        return e.size() > 1 && e.front() == '-';
    });
    if ((data[2] & 0x10) != 0 && plain_words && options.from == cli::Source::bits &&
        !options.stream && !options.json && options.format == radioframe::DEFAULT_FORMAT) {
        set_stdin(text, stdin_kind);
        const Ran program = program_run(args);
        if (texts && program.err.find("\nUsage: radioframe ") != std::string::npos)
            require(program.out.empty() && program.status == cli::STATUS_TROUBLE,
                    "a text the program refuses gives the usage", args);
        else
            require(
                program.out == all.out && program.err == all.err && program.status == all.status,
                "the program gives what the run gives", args);
    }

    if ((data[2] & 2) != 0 && !all.out.empty()) {
        const std::size_t after = 1 + (data[2] >> 2) * all.out.size() / 64;
        set_stdin(text, stdin_kind);
        const std::string got = stopped_run(options, after);
        require(all.out.starts_with(got), "a stopped run writes the start of its output", args);
        require(got.empty() || got.back() == '\n', "a stopped run ends at a line end", args);
    }
    close(fd);
    return 0;
}
