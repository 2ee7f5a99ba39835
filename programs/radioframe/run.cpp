#include "run.hpp"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <span>
#include <string>
#include <thread>
#include <utility>

#include <sched.h>
#include <sys/stat.h>

#include "inspect.hpp"
#include "records.hpp"

namespace cli {
namespace {

int status_of(Outcome outcome, Command command)
{
    switch (outcome) {
        case Outcome::converted:
            return STATUS_OK;
        case Outcome::no_sync:
            return command == Command::inspect ? STATUS_RECORDS : STATUS_OK;
        default:
            return STATUS_RECORDS;
    }
}

void report(std::FILE* err, std::string_view name, std::size_t line, std::string_view message)
{
    std::fprintf(err, "radioframe: %.*s:%zu: %.*s\n", static_cast<int>(name.size()), name.data(),
                 line, static_cast<int>(message.size()), message.data());
}

void report_file(std::FILE* err, std::string_view name, int error)
{
    std::fprintf(err, "radioframe: %.*s: %s\n", static_cast<int>(name.size()), name.data(),
                 std::strerror(error));
}

// A share of a block of lines, converted by one thread into memory.
struct Piece {
    std::string_view lines;
    std::size_t first_line = 0;  // number of its first record, when known in advance
    std::size_t records = 0;
    Sink out;
    Workspace workspace;
    std::vector<std::pair<std::size_t, std::string>> errors;  // record index in the piece
    int status = STATUS_OK;
};

void convert_piece(const Options& options, std::string_view name, std::string_view file_json,
                   Piece& piece)
{
    RecordPlace place = {name, file_json, piece.first_line};
    std::string_view record;
    while (take_record(piece.lines, record)) {
        ++place.line;
        Verdict verdict = convert_record(options, record, place, piece.workspace, piece.out);
        if (!verdict.message.empty()) {
            piece.errors.emplace_back(piece.records, std::move(verdict.message));
        }
        piece.status = std::max(piece.status, status_of(verdict.outcome, options.command));
        ++piece.records;
    }
}

// Splits `lines` into `pieces.size()` shares at line ends; trailing shares may be empty.
void split(std::string_view lines, std::span<Piece> pieces)
{
    const std::size_t count = pieces.size();
    std::size_t from = 0;
    for (std::size_t i = 0; i < count; ++i) {
        std::size_t to =
            i + 1 == count ? lines.size() : std::max(from, lines.size() * (i + 1) / count);
        if (to < lines.size() && to > from) {
            const void* const end = std::memchr(lines.data() + to - 1, '\n', lines.size() - to + 1);
            to = end != nullptr
                     ? static_cast<std::size_t>(static_cast<const char*>(end) - lines.data()) + 1
                     : lines.size();
        }
        pieces[i].lines = lines.substr(from, to - from);
        from = to;
    }
}

// Pieces smaller than this are not worth a thread's time.
constexpr std::size_t LEAST_SHARE = 16 * 1024;
constexpr std::size_t PIECES_PER_THREAD = 4;
constexpr int YIELDS_BEFORE_SLEEP = 20000;

std::size_t thread_count()
{
    // The processors this process may run on, not all the machine has.
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    const int count = sched_getaffinity(0, sizeof allowed, &allowed) == 0 ? CPU_COUNT(&allowed) : 1;
    // Beyond eight, waking the threads costs more than they save on these blocks.
    return std::clamp<std::size_t>(static_cast<std::size_t>(count), 1, 8);
}

// build's frames from the command line, named "argument N" in messages.
int build_arguments(const Options& options, Sink& out, std::FILE* err)
{
    Workspace workspace;
    int status = STATUS_OK;
    std::size_t index = 0;
    for (const std::string& input : options.inputs) {
        ++index;
        if (input == "-") {
            status = std::max(status, convert_stream(options, stdin, "-", out, err));
            continue;
        }
        const RecordPlace place = {"argument", "\"argument\"", index};
        const Verdict verdict = convert_record(options, input, place, workspace, out);
        if (!verdict.message.empty()) {
            std::fprintf(err, "radioframe: argument %zu: %s\n", index, verdict.message.c_str());
        }
        status = std::max(status, status_of(verdict.outcome, options.command));
    }
    return status;
}

}  // namespace

int convert_stream(const Options& options, std::FILE* input, std::string_view name, Sink& out,
                   std::FILE* err)
{
    const std::string file_json = json_string(name);
    RecordReader reader = open_records(input);
    const std::size_t threads = thread_count();
    // More pieces than threads, claimed one at a time: a thread that the
    // system holds back delays only its current piece.
    std::vector<Piece> pieces(threads > 1 ? PIECES_PER_THREAD * threads : 1);
    std::size_t used = 1;              // pieces of the current block
    std::atomic<std::size_t> next{0};  // the next piece to claim
    const auto convert_pieces = [&] {
        for (std::size_t i; (i = next.fetch_add(1)) < used;) {
            convert_piece(options, name, file_json, pieces[i]);
        }
    };

    // Helpers, started with the first block worth sharing out, wait until
    // the main thread hands out a block (a new generation), and report when
    // the pieces are all claimed and their own are done. Waiting first
    // yields for a while, since the next block is usually close; only a
    // long wait sleeps.
    std::mutex mutex;
    std::condition_variable wake;
    std::condition_variable idle;
    std::atomic<std::size_t> generation{0};
    std::atomic<std::size_t> working{0};
    std::atomic<bool> finished{false};
    std::vector<std::jthread> helpers;
    const auto start_helpers = [&] {
        for (std::size_t i = 1; i < threads; ++i) {
            helpers.emplace_back([&] {
                for (std::size_t seen = 0;;) {
                    const auto handed_out = [&] { return finished || generation != seen; };
                    for (int spin = 0; spin < YIELDS_BEFORE_SLEEP && !handed_out(); ++spin) {
                        std::this_thread::yield();
                    }
                    {
                        std::unique_lock lock(mutex);
                        wake.wait(lock, handed_out);
                    }
                    if (finished) {
                        return;
                    }
                    seen = generation;
                    convert_pieces();
                    if (working.fetch_sub(1) == 1) {
                        const std::lock_guard lock(mutex);
                        idle.notify_one();
                    }
                }
            });
        }
    };
    const auto hand_out = [&] {
        {
            const std::lock_guard lock(mutex);
            working = helpers.size();
            ++generation;
        }
        wake.notify_all();
    };
    const auto wait_for_helpers = [&] {
        for (int spin = 0; spin < YIELDS_BEFORE_SLEEP && working != 0; ++spin) {
            std::this_thread::yield();
        }
        std::unique_lock lock(mutex);
        idle.wait(lock, [&] { return working == 0; });
    };

    // From a regular file the next block is read while the helpers convert
    // this one; a terminal or a pipe is read only when its lines are needed.
    struct stat file_status {};
    const bool prefetch = fstat(fileno(input), &file_status) == 0 && S_ISREG(file_status.st_mode);

    int status = STATUS_OK;
    std::size_t line = 0;
    std::string_view block;
    std::string_view following;
    bool have = next_block(reader, block);
    while (out.error == 0 && have) {
        used = std::clamp<std::size_t>(block.size() / LEAST_SHARE, 1, pieces.size());
        const std::span<Piece> current = std::span(pieces).first(used);
        split(block, current);
        for (Piece& piece : current) {
            piece.records = 0;
            piece.errors.clear();
            piece.status = STATUS_OK;
            // Room for the piece's size and a little more up front: most
            // commands print about as much as they read, and a buffer that
            // grows while its piece runs copies what it holds.
            const std::size_t room = piece.lines.size() + piece.lines.size() / 8 + 4096;
            if (piece.out.buffer.size() < room) {
                piece.out.buffer.resize(room);
            }
        }
        // inspect prints the line numbers, so they must be known before the pieces run.
        std::size_t first_line = line;
        for (Piece& piece : current) {
            piece.first_line = first_line;
            if (options.command == Command::inspect && used > 1) {
                first_line += static_cast<std::size_t>(
                    std::count(piece.lines.begin(), piece.lines.end(), '\n'));
            }
        }

        next = 0;
        if (used == 1) {
            convert_pieces();
            have = next_block(reader, following);
        } else {
            if (helpers.empty()) {
                start_helpers();
            }
            hand_out();
            if (prefetch) {
                have = next_block(reader, following);
            }
            convert_pieces();
            wait_for_helpers();
            if (!prefetch) {
                have = next_block(reader, following);
            }
        }

        for (Piece& piece : current) {
            for (const auto& [index, message] : piece.errors) {
                report(err, name, line + index + 1, message);
            }
            line += piece.records;
            status = std::max(status, piece.status);
            sink_drain(out, piece.out);
        }
        block = following;
    }
    {
        const std::lock_guard lock(mutex);
        finished = true;
    }
    wake.notify_all();
    if (reader.error != 0) {
        report_file(err, name, reader.error);
        status = STATUS_TROUBLE;
    }
    return status;
}

int run(const Options& options, Sink& out, std::FILE* err)
{
    int status = STATUS_OK;
    if (options.command == Command::build) {
        status = build_arguments(options, out, err);
    } else if (options.inputs.empty()) {
        status = convert_stream(options, stdin, "-", out, err);
    } else {
        for (const std::string& name : options.inputs) {
            if (out.error != 0) {
                break;
            }
            if (name == "-") {
                status = std::max(status, convert_stream(options, stdin, "-", out, err));
                continue;
            }
            std::FILE* const file = std::fopen(name.c_str(), "rb");
            if (file == nullptr) {
                report_file(err, name, errno);
                status = STATUS_TROUBLE;
                continue;
            }
            status = std::max(status, convert_stream(options, file, name, out, err));
            std::fclose(file);
        }
    }
    if (!sink_flush(out)) {
        // A reader that went away (radioframe ... | head) is no error worth a message.
        if (out.error != EPIPE) {
            report_file(err, "standard output", out.error);
        }
        status = STATUS_TROUBLE;
    }
    return status;
}

}  // namespace cli
