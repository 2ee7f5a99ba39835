#include "ranges.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <new>
#include <optional>

#include <sys/resource.h>
#include <unistd.h>

#include "convert.hpp"
#include "messages.hpp"
#include "pool.hpp"
#include "records.hpp"
#include "stop.hpp"

namespace cli::ranges {
namespace {

// Characters of one range: enough that handing it out costs little against
// converting it, few enough that the threads share a file evenly.
constexpr off_t RANGE = 256 * 1024;
// Ranges of a file for each helper thread.
constexpr std::size_t RANGES_PER_HELPER = 12;
// The longest record most inputs have, for which the workspace is ready.
constexpr std::size_t WORKSPACE_ROOM = 16 * 1024;

// One range of the file, and what converting its lines gave.
struct Chunk {
    off_t origin = 0;  // where the input starts: a line starts there
    off_t begin = 0;
    off_t end = 0;
    bool read = false;           // its lines were read in order before it was handed in
    PageBuffer text;             // where they were read to
    std::string_view lines;      // the lines that start in [begin, end)
    off_t after = 0;             // the offset past them
    int read_error = 0;          // errno of a failed read (ENOMEM: no room for a line)
    std::size_t first_line = 0;  // records before its first, when read in order
    std::size_t records = 0;     // records converted
    bool out_of_memory = false;  // converting the record after them ran out of memory
    Sink out;
    messages::Notes notes;
    int status = STATUS_OK;
    Tally tally;
};

// What a thread keeps from range to range: the text of the ranges it reads, and its workspace.
struct Scratch {
    PageBuffer text;
    Workspace workspace;
};

// Room for the output of `characters` of input, and a little more, up
// front: most commands print about as much as they read, and a buffer that
// grows while its chunk runs copies what it holds.
std::size_t output_room(std::size_t characters) { return characters + characters / 8 + 4096; }

void read_range(int fd, Chunk& chunk, PageBuffer& into)
{
    chunk.read_error = 0;
    if (!read_lines_at(fd, chunk.begin, chunk.end, into, chunk.lines, chunk.after, chunk.read_error,
                       chunk.origin)) {
        chunk.after = std::max(chunk.after, chunk.begin);
    }
}

// Gives a thread's scratch the room that a chunk usually needs.
void prepare(Scratch& scratch)
{
    grow_buffer(scratch.text, 2 * static_cast<std::size_t>(RANGE));
    scratch.workspace.bits.reserve(WORKSPACE_ROOM);
    scratch.workspace.frame.reserve(WORKSPACE_ROOM);
    scratch.workspace.work.reserve(WORKSPACE_ROOM);
}

// Reads the chunk's lines unless they were read, and converts them.
void convert_chunk(const Input& input, int fd, Chunk& chunk, Scratch& scratch)
{
    chunk.records = 0;
    chunk.status = STATUS_OK;
    chunk.tally = {};
    chunk.out_of_memory = false;
    if (!chunk.read) {
        read_range(fd, chunk, scratch.text);
    }
    RecordPlace place = {input.name, input.name_json, chunk.first_line};
    std::string_view lines = chunk.lines;
    try {
        // It grows by a good step, not to each next chunk's size: chunks
        // differ by a few characters.
        const std::size_t room = output_room(lines.size());
        if (chunk.out.buffer.size < room) {
            grow_buffer(chunk.out.buffer, std::max(room + room / 4, 2 * chunk.out.buffer.size), 0);
        }
    } catch (const std::bad_alloc&) {
        chunk.out_of_memory = true;
        return;
    }
    for (std::string_view record; take_record(lines, record);) {
        ++place.line;
        const std::size_t mark = chunk.out.used;
        try {
            const Verdict verdict =
                convert_record(input.options, record, place, scratch.workspace, chunk.out);
            if (!verdict.message.empty()) {
                messages::note(chunk.notes, chunk.records, verdict.message);
            }
            chunk.status =
                std::max(chunk.status, status_of(verdict.outcome, input.options.command));
            tally_add(chunk.tally, verdict.tally);
        } catch (const std::bad_alloc&) {
            chunk.out.used = std::min(chunk.out.used, mark);
            chunk.out_of_memory = true;
            return;
        }
        ++chunk.records;
    }
}

// The records of `lines`: its line ends, and a last line without one.
std::size_t records_in(std::string_view lines)
{
    std::size_t count = 0;
    for (const char* at = lines.data(); const char* const end = lines.data() + lines.size();) {
        const void* const found = std::memchr(at, '\n', static_cast<std::size_t>(end - at));
        if (found == nullptr) {
            return count + (at < end ? 1 : 0);
        }
        ++count;
        at = static_cast<const char*>(found) + 1;
    }
    return count;
}

// Bytes of address space the process may still take, or SIZE_MAX.
std::size_t address_space_left()
{
    rlimit limit{};
    if (getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) {
        return SIZE_MAX;
    }
    // The first number of /proc/self/statm: the pages of address space taken.
    std::size_t pages = 0;
    if (std::FILE* const statm = std::fopen("/proc/self/statm", "r")) {
        std::array<char, 64> line{};
        if (std::fgets(line.data(), static_cast<int>(line.size()), statm) != nullptr) {
            const char* const end = line.data() + std::strlen(line.data());
            std::from_chars(line.data(), end, pages);
        }
        std::fclose(statm);
    }
    const std::size_t used = pages * static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    return limit.rlim_cur > used ? static_cast<std::size_t>(limit.rlim_cur) - used : 0;
}

}  // namespace

std::size_t helpers_for(off_t size, std::size_t cpus)
{
    // A helper pays for its start and its memory once it has a few ranges
    // to convert: more of them only wait for memory and for each other.
    // On one processor, the owner's thread converts alone.
    const auto ranges = static_cast<std::size_t>((size + RANGE - 1) / RANGE);
    std::size_t helpers = cpus <= 1 ? 0 : std::min(cpus, ranges / RANGES_PER_HELPER);
    const std::size_t left = address_space_left();
    if (helpers > 0 && left != SIZE_MAX) {
        // A thread's stack, the heap that the allocator keeps for it, its
        // two chunks and its scratch; and room for the owner's own.
        rlimit stack{};
        const std::size_t stack_size =
            getrlimit(RLIMIT_STACK, &stack) == 0 && stack.rlim_cur != RLIM_INFINITY
                ? static_cast<std::size_t>(stack.rlim_cur)
                : std::size_t{32} << 20;
        const std::size_t each = stack_size + (std::size_t{64} << 20) + 2 * output_room(2 * RANGE) +
                                 4 * static_cast<std::size_t>(RANGE);
        const std::size_t owner = std::size_t{32} << 20;
        helpers = std::min(helpers, left > owner ? (left - owner) / each : 0);
    }
    return helpers;
}

namespace {

// How a pass over a file ended: at its end or after a failure (reported),
// or short of memory at the range that starts at `resume`, none of whose
// records is written yet.
struct Pass {
    off_t after = 0;
    bool short_of_memory = false;
    off_t resume = 0;
};

// Converts the records that start in [from, size) of the input that starts
// at `origin`, on up to `helpers` threads. When memory runs out on a range
// and `retry` is set, it stops before that range's records and says where.
Pass convert_pass(Input& input, int fd, off_t origin, off_t from, off_t size, std::size_t helpers,
                  bool retry)
{
    const bool in_order = shows_frames(input.options.command);
    // Room for every helper's chunk, as many again read ahead or waiting to
    // be written, so that one helper held back by the system does not stop
    // the others at once, and one being read.
    std::optional<pool::OrderedPool<Chunk, Scratch>> pool;
    try {
        pool.emplace(
            2 * helpers + 2, helpers,
            [&input, fd](Chunk& chunk, Scratch& scratch) {
                convert_chunk(input, fd, chunk, scratch);
            },
            prepare);
        // The slots that the file's ranges will use get their room before
        // any helper runs, as the helpers' scratch does.
        const auto ranges = static_cast<std::size_t>((size - from + RANGE - 1) / RANGE);
        for (std::size_t i = 0; i < std::min(ranges, pool->slots()); ++i) {
            grow_buffer(pool->slot(i).out.buffer, 2 * output_room(static_cast<std::size_t>(RANGE)),
                        0);
        }
    } catch (const std::bad_alloc&) {
        if (!retry) {
            throw;
        }
        return {from, true, from};
    }
    auto& chunks = *pool;
    Pass pass{from};
    off_t next = from;
    std::size_t counted = input.line;  // records of the chunks read in order
    bool reading = true;
    while (input.out.error == 0 && !stop::requested()) {
        while (reading && next < size && !chunks.full()) {
            Chunk& chunk = chunks.next();
            chunk.origin = origin;
            chunk.begin = next;
            chunk.end = next = std::min(next + RANGE, size);
            chunk.read = in_order;
            if (in_order) {
                // inspect prints the line numbers, so they must be known before the chunk runs.
                read_range(fd, chunk, chunk.text);
                chunk.first_line = counted;
                counted += records_in(chunk.lines);
                reading = chunk.read_error == 0;
            }
            chunks.hand_in();
        }
        if (chunks.empty()) {
            break;
        }
        Chunk& chunk = chunks.take();
        const bool short_of_memory = chunk.out_of_memory || chunk.read_error == ENOMEM;
        if (short_of_memory && retry) {
            // Nothing of this range is written: it is converted again.
            chunk.notes = {};
            chunk.out.used = 0;
            pass.short_of_memory = true;
            pass.resume = chunk.begin;
            break;
        }
        messages::report_notes(input.messages, input.name, input.line, chunk.notes);
        input.line += chunk.records;
        input.status = std::max(input.status, chunk.status);
        tally_add(input.tally, chunk.tally);
        sink_drain(input.out, chunk.out);
        pass.after = std::max(pass.after, chunk.after);
        if (short_of_memory) {
            messages::report(input.messages, input.name, input.line + 1, OUT_OF_MEMORY);
            input.status = STATUS_TROUBLE;
            break;
        }
        if (chunk.read_error != 0) {
            if (stop::requested()) {
                break;
            }
            messages::report_file(input.messages, input.name, chunk.read_error);
            input.status = STATUS_TROUBLE;
            break;
        }
    }
    return pass;
}

}  // namespace

off_t convert(Input& input, int fd, off_t start, off_t size, std::size_t helpers)
{
    // Every long line in flight takes its own memory, and the helpers keep
    // what their longest line needed. When it runs out, the pool ends (its
    // threads and all the memory they hold with it), and the range that was
    // short of it is converted again with half the helpers, down to none:
    // a run never fails where fewer helpers would have got through.
    for (off_t from = start;;) {
        const Pass pass = convert_pass(input, fd, start, from, size, helpers, helpers > 0);
        if (!pass.short_of_memory) {
            return pass.after;
        }
        helpers /= 2;
        from = pass.resume;
    }
}

}  // namespace cli::ranges
