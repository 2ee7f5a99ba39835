#include "records.hpp"

#include <cerrno>
#include <cstring>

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

}  // namespace

RecordReader open_records(std::FILE* file)
{
    RecordReader reader;
    reader.file = file;
    reader.buffer.resize(READ_BLOCK);
    return reader;
}

bool next_record(RecordReader& reader, std::string_view& record, void (*before_read)(void*),
                 void* context)
{
    for (;;) {
        // A line end in what is already read.
        const char* const base = reader.buffer.data();
        if (reader.scan < reader.end) {
            const void* const found =
                std::memchr(base + reader.scan, '\n', reader.end - reader.scan);
            if (found != nullptr) {
                const std::size_t line_end =
                    static_cast<std::size_t>(static_cast<const char*>(found) - base);
                std::size_t size = line_end - reader.start;
                if (size > 0 && base[line_end - 1] == '\r') {
                    --size;
                }
                record = std::string_view(base + reader.start, size);
                reader.start = reader.scan = line_end + 1;
                return true;
            }
            reader.scan = reader.end;
        }
        if (reader.at_end) {
            if (reader.start < reader.end) {
                record = std::string_view(base + reader.start, reader.end - reader.start);
                reader.start = reader.end;
                return true;
            }
            return false;
        }

        // Keep the unfinished line, and make room behind it.
        if (reader.start > 0) {
            const std::size_t kept = reader.end - reader.start;
            std::memmove(reader.buffer.data(), base + reader.start, kept);
            reader.start = 0;
            reader.scan = kept;
            reader.end = kept;
        }
        if (reader.buffer.size() - reader.end < READ_BLOCK / 2) {
            reader.buffer.resize(2 * reader.buffer.size());
        }
        if (before_read != nullptr) {
            before_read(context);
        }
        const std::size_t got = read_some(reader.file, reader.buffer.data() + reader.end,
                                          reader.buffer.size() - reader.end, reader.error);
        if (got == 0) {
            reader.at_end = true;
        }
        reader.end += got;
    }
}

}  // namespace cli
