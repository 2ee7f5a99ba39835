// Property: a run that memory or a read fails for stops at a record and
// says so. In an address space of any size, radioframe gives what it gives
// with room, or stops short: its output is the start of that output, at a
// line end; its messages are those up to there, then one saying that memory
// ran out (for the line it stopped at, or before any line); its status is
// 2. That holds for a file named on the command line (read by ranges,
// with the helper threads that the memory left allows), for standard input
// as a pipe (read in turn; the writer gives it in two pieces, the first
// without a line end, and the run waits for the second) and for the ranges
// with one to three helpers whatever the memory, which run again with fewer
// where memory runs short. A file whose reads fail gives no output, a
// message naming the file and its error, and status 2.
//
// The address space is limited in a child process, and only outside the
// sanitizers, which need more of it than any limit leaves (there, the runs
// get through).
//
// Input: the first byte picks the command, the second the way the file is
// read and the helpers, the third the room left in the address space (0:
// no limit), the fourth how many times the rest, the file's text, repeats.
#include <algorithm>
#include <array>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include <fcntl.h>
#include <malloc.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "entry.hpp"
#include "fuzz_support.hpp"
#include "io/output.hpp"
#include "io/ranges.hpp"
#include "json.hpp"
#include "options.hpp"
#include "run.hpp"

using fuzzsupport::ChildRun;
using fuzzsupport::require;

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool SANITIZED = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || \
    __has_feature(memory_sanitizer)
constexpr bool SANITIZED = true;
#else
constexpr bool SANITIZED = false;
#endif
#else
constexpr bool SANITIZED = false;
#endif

namespace {

struct Case {
    const char* command;
    const char* from;
    bool one_line_each;  // one output line a record
};

constexpr Case CASES[] = {
    {"decode", "bits", true}, {"expand", "bits", true},  {"inspect", "bits", false},
    {"scan", "bits", false},  {"decode", "rows", false}, {"encode", "bits", true},
};

// Room left in the address space past what the child has taken, a step of the third byte.
constexpr std::size_t ROOM_STEP = std::size_t{512} << 10;

// The longest file: thirteen ranges of 256 KiB, past the twelve that a helper needs.
constexpr std::size_t MAX_FILE = std::size_t{13} << 18;

enum class Way { named, piped, ranges, unreadable };

// The address space taken, in bytes (the first number of /proc/self/statm, in pages).
std::size_t address_space_taken()
{
    std::size_t pages = 0;
    if (std::FILE* const statm = std::fopen("/proc/self/statm", "r")) {
        std::array<char, 64> line{};
        if (std::fgets(line.data(), static_cast<int>(line.size()), statm) != nullptr)
            std::from_chars(line.data(), line.data() + std::strlen(line.data()), pages);
        std::fclose(statm);
    }
    return pages * static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
}

// Limits the address space to `room` past what is taken (0: none). What the
// allocator holds free from the inputs before is taken first, and kept (the
// child ends soon), so that the limit means nearly the same whatever ran
// before (the helper threads may still find some). The hard limit stays, so
// that the child may lift it again to write its counts.
void limit_room(std::size_t room)
{
    if (room == 0 || SANITIZED)
        return;
    // Large blocks mapped of their own, as in a process that starts afresh.
    mallopt(M_MMAP_THRESHOLD, 128 << 10);
    rlimit limit{};
    getrlimit(RLIMIT_AS, &limit);
    limit.rlim_cur = address_space_taken();
    setrlimit(RLIMIT_AS, &limit);
    // Each block is kept through a volatile pointer, so that no compiler
    // drops the allocations whose results are never used.
    for (std::size_t block = 64 << 10; block >= 64; block /= 4) {
        for (;;) {
            void* volatile kept = std::malloc(block);
            if (kept == nullptr) {
                break;
            }
        }
    }
    limit.rlim_cur = address_space_taken() + room;
    setrlimit(RLIMIT_AS, &limit);
}

void lift_limit()
{
    rlimit limit{};
    getrlimit(RLIMIT_AS, &limit);
    limit.rlim_cur = limit.rlim_max;
    setrlimit(RLIMIT_AS, &limit);
}

// A pipe whose writer, a process of its own, writes `text`: first up to its
// first line end, left out, then after a pause the rest. Returns the read end.
int pipe_of(const std::string& text)
{
    int ends[2];
    if (pipe(ends) != 0)
        std::abort();
    std::fflush(nullptr);
    const pid_t writer = fork();
    if (writer < 0)
        std::abort();
    if (writer == 0) {
        close(ends[0]);
        const std::size_t first = std::min({text.find('\n'), text.size(), std::size_t{4096}});
        const auto put = [&](std::size_t from, std::size_t to) {
            while (from < to) {
                const ssize_t n = write(ends[1], text.data() + from, to - from);
                if (n <= 0)
                    _exit(1);
                from += static_cast<std::size_t>(n);
            }
        };
        put(0, first);
        usleep(20000);
        put(first, text.size());
        _exit(0);
    }
    close(ends[1]);
    return ends[0];
}

void reap_writers()
{
    while (waitpid(-1, nullptr, WNOHANG) > 0) {
    }
}

// radioframe's main on `args`, standard input from `in`, in `room`.
ChildRun program(const std::vector<std::string>& args, int in, std::size_t room)
{
    return fuzzsupport::run_main_in_child(
        cli::main_entry, args, in, [room] { limit_room(room); }, lift_limit);
}

// The file `fd` of `size` bytes read by ranges with `helpers` threads, in `room`.
ChildRun by_ranges(const cli::Options& options, int fd, off_t size, const std::string& name,
                   std::size_t helpers, std::size_t room)
{
    return fuzzsupport::run_in_child([&] {
        cli::Sink out = cli::open_sink(stdout);
        cli::Sink messages = cli::open_sink(stderr);
        out.before = &messages;
        const std::string shown = cli::quoting::shown_name(name);
        const std::string json = cli::quoting::json_string(name);
        const cli::RecordSettings settings = cli::record_settings(options);
        cli::Input input{settings, shown, json, out, messages, 0, cli::STATUS_OK, {}};
        limit_room(room);
        try {
            cli::ranges::convert(input, fd, 0, size, helpers);
        } catch (const std::bad_alloc&) {
            // As the program's main says it: no room even without helpers.
            cli::sink_flush(out);
            cli::sink_flush(messages);
            std::fputs("radioframe: out of memory\n", stderr);
            input.status = cli::STATUS_TROUBLE;
        }
        cli::sink_flush(out);
        cli::sink_flush(messages);
        lift_limit();
        return input.status;
    });
}

std::vector<std::string> lines_of(const std::string& text)
{
    std::vector<std::string> lines;
    for (std::size_t start = 0; start < text.size();) {
        const std::size_t end = std::min(text.find('\n', start), text.size());
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

// `limited` is `full`, or stops short of memory as the property says.
void check_cut(const ChildRun& limited, const ChildRun& full, bool one_line_each,
               const std::vector<std::string>& args)
{
    if (limited.out == full.out && limited.err == full.err && limited.status == full.status)
        return;
    require(limited.status == cli::STATUS_TROUBLE, "a run cut short has status 2",
            {limited.out, limited.err});
    require(
        full.out.starts_with(limited.out) && (limited.out.empty() || limited.out.back() == '\n'),
        "a run cut short writes the start of the output, at a line end", args);
    const std::vector<std::string> messages = lines_of(limited.err);
    const std::vector<std::string> all = lines_of(full.err);
    require(!messages.empty() && messages.size() <= all.size() + 1 &&
                std::equal(messages.begin(), messages.end() - 1, all.begin()),
            "a run cut short gives the messages up to there", {limited.err, full.err});
    const std::string& last = messages.back();
    require(last == "radioframe: out of memory" ||
                (last.starts_with("radioframe: ") && last.ends_with(cli::OUT_OF_MEMORY)),
            "a run cut short says that memory ran out", {limited.err});
    if (one_line_each && last != "radioframe: out of memory") {
        // "radioframe: NAME:N: out of memory for this line": N the record after those written.
        const std::string place = last.substr(0, last.size() - cli::OUT_OF_MEMORY.size());
        const std::string number = place.substr(place.rfind(':') + 1);
        const auto written = std::count(limited.out.begin(), limited.out.end(), '\n');
        require(number == std::to_string(written + 1),
                "a run cut short names the record it stopped at", {limited.err, number});
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 4)
        return 0;
    const Case& chosen = CASES[data[0] % std::size(CASES)];
    const auto way = static_cast<Way>(data[1] % 4);
    const std::size_t helpers = 1 + (data[1] >> 2) % 3;
    const std::size_t room = data[2] * ROOM_STEP;
    const std::string piece(reinterpret_cast<const char*>(data) + 4, size - 4);
    std::string text;
    const std::size_t times = std::size_t{1} << (data[3] % 24);
    for (std::size_t i = 0; i < times && text.size() + piece.size() <= MAX_FILE; ++i)
        text += piece;

    const int fd = memfd_create("cut_short", 0);
    require(fd >= 0 && write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size()),
            "the memory file holds the input", {});
    const std::string path = "/proc/self/fd/" + std::to_string(fd);
    std::vector<std::string> args = {"radioframe", chosen.command, "--from", chosen.from};
    const std::vector<std::string> shown = {args[1], args[3], std::to_string(text.size()),
                                            std::to_string(room), piece.substr(0, 200)};

    if (way == Way::named) {
        args.push_back(path);
        check_cut(program(args, fuzzsupport::NO_INPUT, room),
                  program(args, fuzzsupport::NO_INPUT, 0), chosen.one_line_each, shown);
    } else if (way == Way::piped) {
        args.push_back("-");
        const int limited_in = pipe_of(text);
        const ChildRun limited = program(args, limited_in, room);
        close(limited_in);
        const int full_in = pipe_of(text);
        const ChildRun full = program(args, full_in, 0);
        close(full_in);
        reap_writers();
        check_cut(limited, full, chosen.one_line_each, shown);
    } else if (way == Way::ranges) {
        const std::vector<std::string_view> words(args.begin() + 1, args.end());
        const cli::Parsed parsed = cli::parse_arguments(words);
        const auto length = static_cast<off_t>(text.size());
        check_cut(by_ranges(parsed.options, fd, length, path, helpers, room),
                  by_ranges(parsed.options, fd, length, path, 0, 0), chosen.one_line_each, shown);
    } else {
        // Standard input a regular file that does not read: open for writing only.
        args.push_back("-");
        const int unreadable = open(path.c_str(), O_WRONLY);
        require(unreadable >= 0, "the memory file opens for writing", {});
        const ChildRun run = program(args, unreadable, 0);
        close(unreadable);
        require(run.out.empty() && run.status == cli::STATUS_TROUBLE &&
                    run.err == "radioframe: -: Bad file descriptor\n",
                "a file that does not read gives its error", {run.out, run.err});
    }
    close(fd);
    return 0;
}
