#include "run.hpp"

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <functional>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <utility>

#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include "inspect.hpp"
#include "records.hpp"
#include "stream.hpp"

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

// Each line of `message` goes on from the record's place (see Verdict).
void report(std::FILE* err, std::string_view name, std::size_t line, std::string_view message)
{
    for (std::string_view rest = message; !rest.empty();) {
        const std::string_view one = rest.substr(0, rest.find('\n'));
        std::fprintf(err, "radioframe: %.*s:%zu%.*s\n", static_cast<int>(name.size()), name.data(),
                     line, static_cast<int>(one.size()), one.data());
        rest.remove_prefix(std::min(rest.size(), one.size() + 1));
    }
}

void report_file(std::FILE* err, std::string_view name, int error)
{
    std::fprintf(err, "radioframe: %.*s: %s\n", static_cast<int>(name.size()), name.data(),
                 std::strerror(error));
}

// Characters read for one chunk: enough that handing it out costs little
// against converting it, few enough that the threads share a file evenly.
constexpr std::size_t CHUNK = 256 * 1024;
// The longest record most inputs have, for which the workspace is ready.
constexpr std::size_t WORKSPACE_ROOM = 16 * 1024;

// A run of whole lines, read by the main thread, converted by any thread
// into memory, and written out by the main thread in the input's order.
struct Chunk {
    PageBuffer text;
    std::string_view lines;
    // Or, while the pipeline shares a file out by offset, the lines that
    // start in [begin, end) of it, read by the thread that converts them.
    off_t begin = 0;
    off_t end = 0;
    off_t after = 0;             // the offset past its lines
    int read_error = 0;          // errno of a failed read
    std::size_t first_line = 0;  // number of its first record, when known in advance
    std::size_t records = 0;
    Sink out;
    std::vector<std::pair<std::size_t, std::string>> errors;  // record index in the chunk
    int status = STATUS_OK;
    Tally tally;
    std::exception_ptr failure;  // what a helper thread could not handle
    bool converted = false;      // guarded by Pipeline::mutex
};

// Room for the output of `characters` of input, and a little more, up
// front: most commands print about as much as they read, and a buffer that
// grows while its chunk runs copies what it holds.
std::size_t output_room(std::size_t characters) { return characters + characters / 8 + 4096; }

// What a thread needs while it converts a chunk, kept by the thread so that
// its buffers stay in its own cache: the text of a chunk it reads itself,
// and the workspace of the conversions.
struct Scratch {
    PageBuffer text;
    Workspace workspace;
};

// Converts `chunk`, reading it first from `by_offset` unless that is -1.
void convert_chunk(const Options& options, std::string_view name, std::string_view file_json,
                   int by_offset, Chunk& chunk, Scratch& scratch)
{
    chunk.records = 0;
    chunk.errors.clear();
    chunk.status = STATUS_OK;
    chunk.tally = {};
    if (by_offset >= 0 && !read_lines_at(by_offset, chunk.begin, chunk.end, scratch.text,
                                         chunk.lines, chunk.after, chunk.read_error)) {
        return;
    }
    // It grows by a good step, not to each next chunk's size: chunks
    // differ by a few characters.
    const std::size_t room = output_room(chunk.lines.size());
    if (chunk.out.buffer.size < room) {
        grow_buffer(chunk.out.buffer, std::max(room + room / 4, 2 * chunk.out.buffer.size), 0);
    }
    RecordPlace place = {name, file_json, chunk.first_line};
    std::string_view lines = chunk.lines;
    std::string_view record;
    while (take_record(lines, record)) {
        ++place.line;
        Verdict verdict = convert_record(options, record, place, scratch.workspace, chunk.out);
        if (!verdict.message.empty()) {
            chunk.errors.emplace_back(chunk.records, std::move(verdict.message));
        }
        chunk.status = std::max(chunk.status, status_of(verdict.outcome, options.command));
        tally_add(chunk.tally, verdict.tally);
        ++chunk.records;
    }
}

// The chunks of one input in flight: a ring that the main thread fills and
// empties in order, while helpers claim the chunks in the same order.
struct Pipeline {
    const Options& options;
    std::string_view name;
    std::string file_json;
    int by_offset = -1;  // the file whose chunks are read by offset, or -1: read in order
    std::vector<Chunk> ring;
    std::vector<Scratch> scratch{};  // the main thread's, then one per helper
    std::mutex mutex{};
    std::condition_variable claimable{};  // a chunk was read, or the run ends
    std::condition_variable converted{};  // a helper finished a chunk
    std::size_t read = 0;                 // chunks read so far (guarded by mutex)
    std::size_t claimed = 0;              // chunks a thread took (guarded by mutex)
    std::size_t written = 0;              // chunks written out (main thread only)
    bool finished = false;                // guarded by mutex
};

void convert_in(Pipeline& pipeline, Chunk& chunk, Scratch& scratch)
{
    convert_chunk(pipeline.options, pipeline.name, pipeline.file_json, pipeline.by_offset, chunk,
                  scratch);
}

// A helper thread: claims the next chunk read, converts it, and so on until the run ends.
void help(Pipeline& pipeline, Scratch& scratch)
{
    std::unique_lock lock(pipeline.mutex);
    for (;;) {
        pipeline.claimable.wait(
            lock, [&] { return pipeline.finished || pipeline.claimed < pipeline.read; });
        if (pipeline.finished) {
            return;
        }
        Chunk& chunk = pipeline.ring[pipeline.claimed++ % pipeline.ring.size()];
        lock.unlock();
        try {
            convert_in(pipeline, chunk, scratch);
        } catch (...) {
            chunk.failure = std::current_exception();
        }
        lock.lock();
        chunk.converted = true;
        pipeline.converted.notify_one();
    }
}

// Gives every buffer the room that a chunk usually needs before the helpers
// start. Memory that this thread takes is not yet touched, and the helpers
// then neither map memory while the others fault theirs in, nor each set
// up memory of their own.
void make_room(Pipeline& pipeline)
{
    for (Chunk& chunk : pipeline.ring) {
        grow_buffer(chunk.out.buffer, 2 * output_room(CHUNK), 0);
    }
    for (Scratch& scratch : pipeline.scratch) {
        grow_buffer(scratch.text, 2 * CHUNK);
        scratch.workspace.bits.reserve(WORKSPACE_ROOM);
        scratch.workspace.frame.reserve(WORKSPACE_ROOM);
        scratch.workspace.work.reserve(WORKSPACE_ROOM);
    }
}

// Helper threads that end, and are joined, when this goes out of scope.
struct Helpers {
    Pipeline& pipeline;
    std::vector<std::thread> threads;

    ~Helpers()
    {
        {
            const std::lock_guard lock(pipeline.mutex);
            pipeline.finished = true;
        }
        pipeline.claimable.notify_all();
        for (std::thread& thread : threads) {
            thread.join();
        }
    }
};

// Hands the chunk just read to whichever thread claims it first.
void hand_out(Pipeline& pipeline)
{
    {
        const std::lock_guard lock(pipeline.mutex);
        pipeline.ring[pipeline.read % pipeline.ring.size()].converted = false;
        ++pipeline.read;
    }
    pipeline.claimable.notify_one();
}

// The input so far: lines written out, how far the chunks read by offset
// went, and the exit status.
struct Progress {
    std::size_t line = 0;
    off_t after = 0;
    int read_error = 0;
    int status = STATUS_OK;
    Tally tally;
};

// Writes out the oldest chunk not yet written, converting it here if no
// helper has claimed it, with its errors before its output.
void write_oldest(Pipeline& pipeline, Progress& progress, Sink& out, std::FILE* err)
{
    Chunk& chunk = pipeline.ring[pipeline.written % pipeline.ring.size()];
    {
        std::unique_lock lock(pipeline.mutex);
        if (pipeline.claimed == pipeline.written) {
            ++pipeline.claimed;
            lock.unlock();
            convert_in(pipeline, chunk, pipeline.scratch[0]);
        } else {
            pipeline.converted.wait(lock, [&] { return chunk.converted; });
        }
    }
    ++pipeline.written;
    if (chunk.failure) {
        std::rethrow_exception(std::exchange(chunk.failure, nullptr));
    }
    for (const auto& [index, message] : chunk.errors) {
        report(err, pipeline.name, progress.line + index + 1, message);
    }
    progress.line += chunk.records;
    progress.status = std::max(progress.status, chunk.status);
    tally_add(progress.tally, chunk.tally);
    sink_drain(out, chunk.out);
    if (pipeline.by_offset >= 0) {
        progress.after = std::max(progress.after, chunk.after);
        if (progress.read_error == 0) {
            progress.read_error = std::exchange(chunk.read_error, 0);
        }
    }
}

std::size_t helper_count()
{
    // The processors this process may run on, not all the machine has.
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    const int count = sched_getaffinity(0, sizeof allowed, &allowed) == 0 ? CPU_COUNT(&allowed) : 1;
    // One processor converts on the main thread alone. Beyond eight
    // helpers, reading the input is what the run waits for.
    return count <= 1 ? 0 : std::min<std::size_t>(static_cast<std::size_t>(count), 8);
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
            std::fprintf(err, "radioframe: argument %zu%s\n", index, verdict.message.c_str());
        }
        status = std::max(status, status_of(verdict.outcome, options.command));
    }
    return status;
}

}  // namespace

int convert_stream(const Options& options, std::FILE* input, std::string_view name, Sink& out,
                   std::FILE* err, Tally* tally)
{
    const std::size_t helpers_wanted = helper_count();
    // Room for every helper's chunk, as many again read ahead or waiting to
    // be written, so that one helper held back by the system does not stop
    // the others at once, and one being read.
    const int fd = fileno(input);
    Pipeline pipeline{options,
                      name,
                      json_string(name),
                      -1,
                      std::vector<Chunk>(2 * helpers_wanted + 2),
                      std::vector<Scratch>(helpers_wanted + 1)};
    Progress progress;
    // What this input held, added to the run's however the input ends.
    struct AddTally {
        const Progress& progress;
        Tally* tally;
        ~AddTally()
        {
            if (tally != nullptr) {
                tally_add(*tally, progress.tally);
            }
        }
    } add_tally{progress, tally};
    Helpers helpers{pipeline, {}};
    bool started = false;
    const auto start_helpers = [&] {
        if (started) {
            return;
        }
        started = true;
        make_room(pipeline);
        try {
            for (std::size_t i = 1; i <= helpers_wanted; ++i) {
                helpers.threads.emplace_back(help, std::ref(pipeline),
                                             std::ref(pipeline.scratch[i]));
            }
        } catch (const std::system_error&) {
            // The system would start no more threads: the ones there are,
            // or this one alone, do the work.
        }
    };
    const auto add_chunk = [&] {
        // Helpers start once a second chunk waits: a short input is
        // converted on this thread alone.
        if (pipeline.read - pipeline.written >= 1) {
            start_helpers();
        }
        hand_out(pipeline);
    };
    const auto ring_full = [&] { return pipeline.read - pipeline.written == pipeline.ring.size(); };

    // A regular file of a known size is shared out by offset, and each
    // thread reads its own chunks. inspect numbers its rows as it goes, so
    // it reads in order. What the file gains meanwhile comes after, read in
    // order.
    struct stat file_status {};
    const off_t start = fd >= 0 ? lseek(fd, 0, SEEK_CUR) : -1;
    if (!shows_frames(options.command) && start >= 0 && fstat(fd, &file_status) == 0 &&
        S_ISREG(file_status.st_mode) && file_status.st_size > start) {
        pipeline.by_offset = fd;
        progress.after = start;
        const off_t size = file_status.st_size;
        const auto share = static_cast<off_t>(CHUNK);
        off_t next = start;
        // Threads start faster before any of them works.
        if (size - start > share) {
            start_helpers();
        }
        while (out.error == 0 && progress.read_error == 0) {
            while (next < size && !ring_full()) {
                Chunk& chunk = pipeline.ring[pipeline.read % pipeline.ring.size()];
                chunk.begin = next;
                chunk.end = next = std::min(next + share, size);
                add_chunk();
            }
            if (pipeline.written == pipeline.read) {
                break;
            }
            write_oldest(pipeline, progress, out, err);
        }
        if (progress.read_error != 0) {
            report_file(err, name, progress.read_error);
            return STATUS_TROUBLE;
        }
        if (lseek(fd, progress.after, SEEK_SET) < 0) {
            report_file(err, name, errno);
            return STATUS_TROUBLE;
        }
        // Mostly the file has not grown, and nothing more is needed.
        char probe = 0;
        if (out.error != 0 || pread(fd, &probe, 1, progress.after) == 0) {
            return progress.status;
        }
        pipeline.by_offset = -1;
    }

    RecordReader reader = open_records(input, CHUNK);
    // Before waiting for a pipe or a terminal, everything read so far comes
    // out, so that a line typed is answered at once.
    reader.waiting = [&] {
        while (pipeline.written < pipeline.read) {
            write_oldest(pipeline, progress, out, err);
        }
        sink_flush(out);
    };
    std::size_t counted = progress.line;  // lines of the chunks read, counted for inspect
    bool more = true;
    while (out.error == 0) {
        while (more && !ring_full()) {
            Chunk& chunk = pipeline.ring[pipeline.read % pipeline.ring.size()];
            more = next_block(reader, chunk.text, chunk.lines);
            if (!more) {
                break;
            }
            // inspect prints the line numbers, so they must be known before the chunk runs.
            chunk.first_line = counted;
            if (shows_frames(options.command)) {
                counted += static_cast<std::size_t>(
                    std::count(chunk.lines.begin(), chunk.lines.end(), '\n'));
            }
            add_chunk();
        }
        if (pipeline.written == pipeline.read) {
            break;
        }
        write_oldest(pipeline, progress, out, err);
    }
    if (reader.error != 0) {
        report_file(err, name, reader.error);
        progress.status = STATUS_TROUBLE;
    }
    return progress.status;
}

int run(const Options& options, Sink& out, std::FILE* err)
{
    int status = STATUS_OK;
    Tally tally;
    // One input: records, or for scan --stream a stream of bits.
    const auto convert = [&](std::FILE* input, std::string_view name) {
        return options.stream ? scan_stream(options, input, name, out, err, tally)
                              : convert_stream(options, input, name, out, err, &tally);
    };
    if (options.command == Command::build) {
        status = build_arguments(options, out, err);
    } else if (options.inputs.empty()) {
        status = convert(stdin, "-");
    } else {
        for (const std::string& name : options.inputs) {
            if (out.error != 0) {
                break;
            }
            if (name == "-") {
                status = std::max(status, convert(stdin, "-"));
                continue;
            }
            std::FILE* const file = std::fopen(name.c_str(), "rb");
            if (file == nullptr) {
                report_file(err, name, errno);
                status = STATUS_TROUBLE;
                continue;
            }
            status = std::max(status, convert(file, name));
            std::fclose(file);
        }
    }
    if (options.command == Command::scan) {
        status = std::max(status, scan_status(tally));
    }
    if (!sink_flush(out)) {
        // A reader that went away (radioframe ... | head) is no error worth a message.
        if (out.error != EPIPE) {
            report_file(err, "standard output", out.error);
        }
        status = STATUS_TROUBLE;
    }
    // The counts come last, after all the output.
    if (options.summary) {
        print_summary(err, tally, options.command == Command::scan);
    }
    return status;
}

}  // namespace cli
