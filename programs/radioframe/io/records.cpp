#include "records.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <new>
#include <utility>

#include <poll.h>
#include <sys/stat.h>

#include <unistd.h>

#include "stop.hpp"

namespace cli {

std::size_t read_some(std::FILE* file, void* into, std::size_t size, int& error)
{
    const int fd = fileno(file);
    if (fd < 0) {
        // A stream without a descriptor, such as a memory file.
        const std::size_t got = std::fread(into, 1, size, file);
        if (got == 0 && std::ferror(file) != 0) {
            error = errno != 0 ? errno : EIO;
        }
        return got;
    }
    for (;;) {
        const ssize_t got = read(fd, into, size);
        if (got >= 0) {
            return static_cast<std::size_t>(got);
        }
        if (errno != EINTR || stop::requested()) {
            error = errno;
            return 0;
        }
    }
}

namespace {

// Reads up to `size` characters at `offset` into `into`, fewer only at the
// end of the file. Returns the count, or -1 after an error (errno).
ssize_t read_at(int fd, char* into, std::size_t size, off_t offset)
{
    std::size_t got = 0;
    while (got < size) {
        const ssize_t part = pread(fd, into + got, size - got, offset + static_cast<off_t>(got));
        if (part < 0 && errno == EINTR && !stop::requested()) {
            continue;
        }
        if (part < 0) {
            return -1;
        }
        if (part == 0) {
            break;
        }
        got += static_cast<std::size_t>(part);
    }
    return static_cast<ssize_t>(got);
}

// The index one past the last line end in buffer[from, to), or `from` if none.
std::size_t after_last_line_end(const char* buffer, std::size_t from, std::size_t to)
{
    const void* const found = memrchr(buffer + from, '\n', to - from);
    return found != nullptr ? static_cast<std::size_t>(static_cast<const char*>(found) - buffer) + 1
                            : from;
}

// Whether a read of `file` would wait for its writer now.
bool would_wait(std::FILE* file)
{
    pollfd ready = {fileno(file), POLLIN, 0};
    return poll(&ready, 1, 0) == 0;
}

}  // namespace

RecordReader open_records(std::FILE* file, std::size_t block)
{
    RecordReader reader;
    reader.file = file;
    reader.block = std::max<std::size_t>(block, 1);
    struct stat status {};
    reader.may_wait =
        fileno(file) >= 0 && fstat(fileno(file), &status) == 0 && !S_ISREG(status.st_mode);
    return reader;
}

bool next_block(RecordReader& reader, PageBuffer& into, std::string_view& lines)
{
    // Move the unfinished line to the front of `into`, then read behind it
    // until a line ends.
    const std::size_t kept = reader.end - reader.start;
    grow_buffer(into, kept + reader.block);
    if (kept > 0) {
        std::memcpy(into.memory.get(), reader.holding->memory.get() + reader.start, kept);
    }
    reader.holding = &into;
    reader.scan -= reader.start;
    reader.start = 0;
    reader.end = kept;
    std::size_t lines_end = 0;  // one past the last line end read, 0 before the first
    for (;;) {
        const std::size_t found = after_last_line_end(into.memory.get(), reader.scan, reader.end);
        if (found > reader.scan) {
            lines_end = found;
        }
        reader.scan = reader.end;
        // A pipe or a terminal is read on while it has more at once, up to a block.
        const bool waits =
            reader.may_wait && !reader.at_end && !reader.told_waiting && would_wait(reader.file);
        reader.told_waiting = false;
        if (lines_end > 0 &&
            (!reader.may_wait || reader.at_end || reader.end >= reader.block || waits)) {
            lines = std::string_view(into.memory.get(), lines_end);
            reader.start = lines_end;
            return true;
        }
        if (reader.at_end) {
            // A stopped run leaves the unfinished line alone.
            const bool stopped = reader.error == EINTR;
            lines = std::string_view(into.memory.get(), stopped ? 0 : reader.end);
            reader.start = reader.scan = reader.end;
            return !lines.empty();
        }
        if (waits) {
            reader.told_waiting = true;
            lines = {};
            return true;
        }
        if (reader.end == into.size) {
            // A line longer than the buffer: make room for more of it.
            grow_buffer(into, 2 * into.size);
        }
        const std::size_t got =
            read_some(reader.file, into.memory.get() + reader.end,
                      std::min(reader.block, into.size - reader.end), reader.error);
        reader.at_end = got == 0;
        reader.end += got;
    }
}

namespace {

// Reads on from `from + have` into `into` to the next line end or the end of
// the file, `have` set to the characters `into` then holds: a page first,
// since most lines end soon, then as much again as the buffer holds, so
// that a long line is copied a few times in all, not once for each step.
// The buffer does not grow past `most`: when that is full, or memory runs
// out, it throws bad_alloc with `have` what was read. False after a failed
// read, with its errno in `error`.
bool read_to_line_end(int fd, PageBuffer& into, off_t from, std::size_t& have, std::size_t most,
                      int& error)
{
    for (std::size_t step = PAGE;; step = std::max(step, have)) {
        if (into.size < have + step) {
            if (have + step > most) {
                // Fill what it holds, then stop as when memory runs out.
                if (into.size <= have) {
                    throw std::bad_alloc();
                }
                step = into.size - have;
            } else {
                grow_buffer(into, std::min(std::max(have + step, 2 * into.size), most), have);
            }
        }
        char* const more = into.memory.get();
        const ssize_t part = read_at(fd, more + have, step, from + static_cast<off_t>(have));
        if (part < 0) {
            error = errno;
            return false;
        }
        if (part == 0) {
            return true;
        }
        const void* const found = std::memchr(more + have, '\n', static_cast<std::size_t>(part));
        if (found != nullptr) {
            have = static_cast<std::size_t>(static_cast<const char*>(found) - more) + 1;
            return true;
        }
        have += static_cast<std::size_t>(part);
    }
}

}  // namespace

bool read_lines_at(int fd, off_t begin, off_t end, PageBuffer& into, std::string_view& lines,
                   off_t& after, int& error, off_t origin, std::size_t most)
{
    lines = {};
    after = begin;
    if (end <= begin) {
        return true;
    }
    // A line starts at `begin` if the character before it ends a line, or
    // if the input starts there. The read starts a cache line early, where
    // the copy runs fastest.
    const off_t lead = std::min<off_t>(begin - std::min(origin, begin), 64);
    const off_t from = begin - lead;
    const auto size = static_cast<std::size_t>(end - from);
    std::size_t have = 0;
    std::size_t first = 0;
    try {
        // With room for the page that usually finishes the last line.
        grow_buffer(into, size + PAGE);
        char* const text = into.memory.get();
        const ssize_t got = read_at(fd, text, size, from);
        if (got < 0) {
            error = errno;
            return false;
        }
        have = static_cast<std::size_t>(got);
        if (lead > 0) {
            // The first line end from the character before `begin` on.
            const auto before = static_cast<std::size_t>(lead) - 1;
            const void* const found =
                have > before + 1 ? std::memchr(text + before, '\n', have - before - 1) : nullptr;
            if (found == nullptr) {
                return true;  // within one line that started before the range
            }
            first = static_cast<std::size_t>(static_cast<const char*>(found) - text) + 1;
        }
        if (have == size && text[have - 1] != '\n') {
            if (!read_to_line_end(fd, into, from, have, most, error)) {
                return false;
            }
        }
    } catch (const std::bad_alloc&) {
        // The whole lines read so far, up to the start of the one that did not fit.
        const char* const text = into.memory.get();
        const void* const last = have > first ? memrchr(text + first, '\n', have - first) : nullptr;
        const std::size_t complete =
            last != nullptr ? static_cast<std::size_t>(static_cast<const char*>(last) - text) + 1
                            : first;
        lines = std::string_view(text + first, complete - first);
        after = from + static_cast<off_t>(complete);
        error = ENOMEM;
        return false;
    }
    lines = std::string_view(into.memory.get() + first, have - first);
    after = from + static_cast<off_t>(have);
    return true;
}

bool take_record(std::string_view& lines, std::string_view& record)
{
    if (lines.empty()) {
        return false;
    }
    const void* const found = std::memchr(lines.data(), '\n', lines.size());
    const std::size_t line_end =
        found != nullptr ? static_cast<std::size_t>(static_cast<const char*>(found) - lines.data())
                         : lines.size();
    std::size_t size = line_end;
    if (found != nullptr && size > 0 && lines[size - 1] == '\r') {
        --size;
    }
    record = lines.substr(0, size);
    lines.remove_prefix(found != nullptr ? line_end + 1 : line_end);
    return true;
}

}  // namespace cli
