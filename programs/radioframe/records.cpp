#include "records.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>
#include <utility>

#include <sys/mman.h>

#include <unistd.h>

namespace cli {
namespace {

// Reads what the input has, up to `size` characters, into `into`: a terminal
// or a pipe gives what is there without waiting for a full block. Returns the
// count, 0 at the end of the input or after an error (kept in `error`).
std::size_t read_some(std::FILE* file, char* into, std::size_t size, int& error)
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
        if (errno != EINTR) {
            error = errno;
            return 0;
        }
    }
}

// The index one past the last line end in buffer[from, to), or `from` if none.
std::size_t after_last_line_end(const char* buffer, std::size_t from, std::size_t to)
{
    const void* const found = memrchr(buffer + from, '\n', to - from);
    return found != nullptr ? static_cast<std::size_t>(static_cast<const char*>(found) - buffer) + 1
                            : from;
}

// Huge pages, where the system has them.
constexpr std::size_t PAGE_ALIGNMENT = 2 * 1024 * 1024;

}  // namespace

void grow_buffer(PageBuffer& buffer, std::size_t size)
{
    if (size <= buffer.size) {
        return;
    }
    const std::size_t rounded = (size + PAGE_ALIGNMENT - 1) / PAGE_ALIGNMENT * PAGE_ALIGNMENT;
    char* const memory = static_cast<char*>(std::aligned_alloc(PAGE_ALIGNMENT, rounded));
    if (memory == nullptr) {
        throw std::bad_alloc();
    }
    madvise(memory, rounded, MADV_HUGEPAGE);
    if (buffer.size > 0) {
        std::memcpy(memory, buffer.memory.get(), buffer.size);
    }
    buffer.memory.reset(memory);
    buffer.size = rounded;
}

RecordReader open_records(std::FILE* file, std::size_t block)
{
    RecordReader reader;
    reader.file = file;
    grow_buffer(reader.buffer, block);
    return reader;
}

bool next_block(RecordReader& reader, std::string_view& lines)
{
    // Move the unfinished line to the front of the other buffer, then read
    // behind it until a line ends.
    const std::size_t kept = reader.end - reader.start;
    grow_buffer(reader.other, reader.buffer.size);
    std::memcpy(reader.other.memory.get(), reader.buffer.memory.get() + reader.start, kept);
    std::swap(reader.buffer, reader.other);
    reader.scan -= reader.start;
    reader.start = 0;
    reader.end = kept;
    for (;;) {
        const std::size_t found =
            after_last_line_end(reader.buffer.memory.get(), reader.scan, reader.end);
        if (found > reader.scan) {
            lines = std::string_view(reader.buffer.memory.get(), found);
            reader.start = reader.scan = found;
            return true;
        }
        reader.scan = reader.end;
        if (reader.at_end) {
            lines = std::string_view(reader.buffer.memory.get(), reader.end);
            reader.start = reader.scan = reader.end;
            return !lines.empty();
        }
        if (reader.end == reader.buffer.size) {
            // A line longer than the buffer: make room for more of it.
            grow_buffer(reader.buffer, 2 * reader.buffer.size);
        }
        const std::size_t got = read_some(reader.file, reader.buffer.memory.get() + reader.end,
                                          reader.buffer.size - reader.end, reader.error);
        reader.at_end = got == 0;
        reader.end += got;
    }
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
