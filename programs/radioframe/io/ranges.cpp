#include "ranges.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <functional>
#include <limits>
#include <mutex>
#include <new>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#if defined(__GLIBC__)
#include <malloc.h>
#endif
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
// Under a limit on address space, the longest record a helper thread
// converts. Longer ones, and any that a helper has no memory for, it leaves
// to the owner's thread: the memory that long lines take is then the
// owner's alone, one line at a time, the same whichever thread happened to
// read them. Without a limit the helpers convert them too, at once.
constexpr std::size_t HELPER_LINE = static_cast<std::size_t>(RANGE);

// The line count of a pass, kept as a running sum over its ranges in their
// order. The thread that has read range n puts in its count and adds to the
// sum every count that is in, in order, as far as it can; then it waits
// until the sum has got past range n, and takes the records before its own
// first from there. So a thread waits only for the ranges before it to be
// counted, and counting is quick against converting: the threads seldom
// wait, and a range's rows carry their line numbers while the threads
// convert the ranges at once. A range's place in the ring is its index
// modulo the ring's size: no more ranges than that are handed in at once.
struct LineSum {
    struct Count {
        bool in = false;          // its count is in, not yet added
        std::size_t records = 0;  // its count
        std::size_t before = 0;   // the records before it, once added
    };
    explicit LineSum(std::size_t ranges_in_flight, std::size_t lines_before)
        : counts(ranges_in_flight), lines(lines_before)
    {
    }
    std::mutex mutex;
    std::condition_variable added_past;  // `added` grew
    std::vector<Count> counts;           // guarded by mutex
    std::size_t lines;                   // the records of the ranges added, guarded by mutex
    std::atomic<std::size_t> added{0};   // ranges added to the sum, written under mutex
};

// How often a thread looks for the sum past its range before it sleeps: the
// range being counted before it is most often done by then.
constexpr int SPIN = 64;

// Puts in range `index`'s count of `records`, adds what it can to the sum,
// and returns the records before the range once the sum is past it.
std::size_t add_lines(LineSum& sum, std::size_t index, std::size_t records)
{
    const std::size_t ring = sum.counts.size();
    {
        const std::lock_guard lock(sum.mutex);
        sum.counts[index % ring] = {true, records, 0};
        std::size_t added = sum.added.load(std::memory_order_relaxed);
        const std::size_t was = added;
        for (LineSum::Count* next = &sum.counts[added % ring]; next->in;
             next = &sum.counts[added % ring]) {
            next->in = false;
            next->before = sum.lines;
            sum.lines += next->records;
            ++added;
        }
        sum.added.store(added, std::memory_order_release);
        // The threads of the other ranges added wait for the sum.
        const bool past = added > index;
        if (added > was + (past ? 1 : 0)) {
            sum.added_past.notify_all();
        }
        if (past) {
            return sum.counts[index % ring].before;
        }
    }
    for (int spin = 0; spin < SPIN && sum.added.load(std::memory_order_acquire) <= index; ++spin) {
        std::this_thread::yield();
    }
    std::unique_lock lock(sum.mutex);
    sum.added_past.wait(lock, [&] { return sum.added.load(std::memory_order_relaxed) > index; });
    return sum.counts[index % ring].before;
}

// One range of the file, and what converting its lines gave.
struct Chunk {
    off_t origin = 0;  // where the input starts: a line starts there
    off_t begin = 0;
    off_t end = 0;
    LineSum* numbered = nullptr;  // the pass's line count, when its rows show line numbers
    std::size_t index = 0;        // the range's place in the pass
    std::string_view lines;       // the lines that start in [begin, end)
    off_t after = 0;              // the offset past them
    int read_error = 0;           // errno of a failed read (ENOMEM: no room for a line)
    std::size_t first_line = 0;   // records before its first, when numbered
    std::size_t records = 0;      // records converted
    bool out_of_memory = false;   // converting the record after them ran out of memory
    off_t rest = -1;              // where the lines start that a helper left to the owner
    Sink out;
    messages::Notes notes;
    int status = STATUS_OK;
    Tally tally;
};

// What a thread keeps from range to range: the text of the ranges it reads, and its workspace.
struct Scratch {
    PageBuffer text;
    Workspace workspace;
    bool leaves_long_lines = false;  // a helper's under a memory limit: the owner takes them
};

// Room for the output of `characters` of input, and a little more, up
// front: most commands print about as much as they read, and a buffer that
// grows while its chunk runs copies what it holds.
std::size_t output_room(std::size_t characters) { return characters + characters / 8 + 4096; }

void read_range(int fd, Chunk& chunk, PageBuffer& into, std::size_t most)
{
    chunk.read_error = 0;
    if (!read_lines_at(fd, chunk.begin, chunk.end, into, chunk.lines, chunk.after, chunk.read_error,
                       chunk.origin, most)) {
        chunk.after = std::max(chunk.after, chunk.begin);
    }
}

// Gives a thread's scratch the room that a chunk usually needs; under a
// limit on address space (`bounded`), it leaves long lines to the owner's.
void prepare(bool bounded, Scratch& scratch)
{
    scratch.leaves_long_lines = bounded;
    grow_buffer(scratch.text, 2 * static_cast<std::size_t>(RANGE));
    scratch.workspace.bits.reserve(WORKSPACE_ROOM);
    scratch.workspace.frame.reserve(WORKSPACE_ROOM);
    scratch.workspace.work.reserve(WORKSPACE_ROOM);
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

// Converts the chunk's lines, its rows numbered on from its records so far.
// Under a memory limit a helper stops at a record too long for it or that it has no memory for,
// and leaves it and the lines behind it to the owner's thread.
void convert_lines(const Input& input, Chunk& chunk, Scratch& scratch)
{
    RecordPlace place = {input.name, input.name_json, chunk.first_line + chunk.records};
    std::string_view lines = chunk.lines;
    const auto leave_to_owner = [&] {
        chunk.rest = chunk.after - static_cast<off_t>(lines.size());
        if (!scratch.leaves_long_lines) {
            chunk.rest = -1;
            chunk.out_of_memory = true;
        }
    };
    try {
        // It grows by a good step, not to each next chunk's size: chunks
        // differ by a few characters.
        const std::size_t room = chunk.out.used + output_room(lines.size());
        if (chunk.out.buffer.size < room) {
            grow_buffer(chunk.out.buffer, std::max(room + room / 4, 2 * chunk.out.buffer.size),
                        chunk.out.used);
        }
    } catch (const std::bad_alloc&) {
        leave_to_owner();
        return;
    }
    for (std::string_view record, before = lines; take_record(lines, record); before = lines) {
        if (scratch.leaves_long_lines && record.size() > HELPER_LINE) {
            lines = before;
            leave_to_owner();
            return;
        }
        ++place.line;
        const std::size_t mark = chunk.out.used;
        try {
            const Verdict verdict =
                convert_record(input.settings, record, place, scratch.workspace, chunk.out);
            if (!verdict.message.empty()) {
                messages::note(chunk.notes, chunk.records, verdict.message);
            }
            chunk.status = std::max(chunk.status, status_of(verdict.outcome, input.settings.kind));
            tally_add(chunk.tally, verdict.tally);
        } catch (const std::bad_alloc&) {
            chunk.out.used = std::min(chunk.out.used, mark);
            lines = before;
            leave_to_owner();
            return;
        }
        ++chunk.records;
    }
}

// Reads the chunk's lines, numbers them when its rows show line numbers,
// and converts them. Under a memory limit a helper reads no more than its buffer holds: a last
// line that goes on past that is left to the owner's thread.
void convert_chunk(const Input& input, int fd, Chunk& chunk, Scratch& scratch)
{
    chunk.records = 0;
    chunk.status = STATUS_OK;
    chunk.tally = {};
    chunk.out_of_memory = false;
    chunk.rest = -1;
    read_range(
        fd, chunk, scratch.text,
        scratch.leaves_long_lines ? scratch.text.size : std::numeric_limits<std::size_t>::max());
    // The line it could not read starts in the range; the range ends within it.
    const bool cut =
        scratch.leaves_long_lines && chunk.read_error == ENOMEM && chunk.after < chunk.end;
    if (cut) {
        chunk.read_error = 0;
    }
    if (chunk.numbered != nullptr) {
        // Counted whatever the read gave: the ranges after it wait for its count.
        chunk.first_line =
            add_lines(*chunk.numbered, chunk.index, records_in(chunk.lines) + (cut ? 1 : 0));
    }
    convert_lines(input, chunk, scratch);
    if (cut && chunk.rest < 0) {
        chunk.rest = chunk.after;
    }
}

// Converts on the owner's thread what a helper left of the chunk.
void finish_chunk(const Input& input, int fd, Chunk& chunk, Scratch& scratch)
{
    // The range keeps its start: when memory runs short here, it is all converted again.
    const off_t begin = std::exchange(chunk.begin, std::exchange(chunk.rest, -1));
    read_range(fd, chunk, scratch.text, std::numeric_limits<std::size_t>::max());
    chunk.begin = begin;
    convert_lines(input, chunk, scratch);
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

using Pool = pool::OrderedPool<Chunk, Scratch>;

// Hands in the range [begin, end) of the input that starts at `origin`,
// the pass's `index`th.
void hand_in(Pool& chunks, off_t origin, off_t begin, off_t end, LineSum* numbered,
             std::size_t index)
{
    Chunk& chunk = chunks.next();
    chunk.origin = origin;
    chunk.begin = begin;
    chunk.end = end;
    chunk.numbered = numbered;
    chunk.index = index;
    chunks.hand_in();
}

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
    // Room for every helper's chunk, as many again read ahead or waiting to
    // be written, so that one helper held back by the system does not stop
    // the others at once, and one being read.
    const std::size_t in_flight = 2 * helpers + 2;
    // inspect and scan print line numbers: their ranges count their lines in order.
    LineSum line_sum(in_flight, input.line);
    LineSum* const numbered = shows_frames(input.settings.kind) ? &line_sum : nullptr;
    const bool bounded = address_space_left() != SIZE_MAX;
    std::optional<Pool> pool;
    try {
        pool.emplace(
            in_flight, helpers,
            [&input, fd](Chunk& chunk, Scratch& scratch) {
                convert_chunk(input, fd, chunk, scratch);
            },
            std::bind_front(prepare, bounded));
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
    chunks.owner_local().leaves_long_lines = false;
    Pass pass{from};
    off_t next = from;
    std::size_t handed_in = 0;
    while (input.out.error == 0 && !stop::requested()) {
        while (next < size && !chunks.full()) {
            const off_t begin = std::exchange(next, std::min(next + RANGE, size));
            hand_in(chunks, origin, begin, next, numbered, handed_in++);
        }
        if (chunks.empty()) {
            break;
        }
        Chunk& chunk = chunks.take();
        if (chunk.rest >= 0) {
            finish_chunk(input, fd, chunk, chunks.owner_local());
        }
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

// Makes threads that start from now on share the process's heap.
void disable_thread_heaps()
{
#if defined(__GLIBC__)
    mallopt(M_ARENA_MAX, 1);
#endif
}

}  // namespace

off_t convert(Input& input, int fd, off_t start, off_t size, std::size_t helpers)
{
    // Every long line in flight takes its own memory, and the helpers keep
    // what their longest line needed. When it runs out, the pool ends (its
    // threads and all the memory they hold with it), and the range that was
    // short of it is converted again with half the helpers, down to none:
    // a run never fails where fewer helpers would have got through.
    if (helpers > 0 && address_space_left() != SIZE_MAX) {
        // Under a limit on address space, every thread takes its memory from
        // one heap. Otherwise the allocator gives each thread that asks for
        // any a heap of its own, 64 MiB of address space that it keeps after
        // the thread ends: how much of the limit is left for a long line then
        // depends on which helpers happened to allocate, and retrying with
        // fewer would not give it back.
        disable_thread_heaps();
    }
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
