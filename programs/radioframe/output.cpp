#include "output.hpp"

#include <cerrno>
#include <cstring>

namespace cli {

Sink open_sink(std::FILE* file)
{
    Sink sink;
    sink.file = file;
    sink.buffer.resize(2 * WRITE_BLOCK);
    return sink;
}

bool sink_flush(Sink& sink)
{
    if (sink.used > 0 && sink.error == 0) {
        errno = 0;
        const std::size_t written = std::fwrite(sink.buffer.data(), 1, sink.used, sink.file);
        if (written != sink.used || std::fflush(sink.file) != 0) {
            sink.error = errno != 0 ? errno : EIO;
        }
    }
    sink.used = 0;
    return sink.error == 0;
}

void sink_flush_callback(void* sink) { sink_flush(*static_cast<Sink*>(sink)); }

std::span<char> sink_space(Sink& sink, std::size_t size)
{
    if (sink.buffer.size() - sink.used < size) {
        sink_flush(sink);
        if (sink.buffer.size() < size) {
            sink.buffer.resize(size);
        }
    }
    return std::span<char>(sink.buffer).subspan(sink.used);
}

void sink_commit(Sink& sink, std::size_t size)
{
    sink.used += size;
    if (sink.used >= WRITE_BLOCK) {
        sink_flush(sink);
    }
}

void sink_write(Sink& sink, std::string_view text)
{
    const std::span<char> space = sink_space(sink, text.size());
    std::memcpy(space.data(), text.data(), text.size());
    sink_commit(sink, text.size());
}

void sink_put(Sink& sink, char c)
{
    if (sink.used == sink.buffer.size()) {
        sink_flush(sink);
    }
    sink.buffer[sink.used++] = c;
    if (sink.used >= WRITE_BLOCK) {
        sink_flush(sink);
    }
}

}  // namespace cli
