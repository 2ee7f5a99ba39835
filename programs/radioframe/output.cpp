#include "output.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "radioframe/hextext.hpp"

namespace cli {

Sink open_sink(std::FILE* file)
{
    Sink sink;
    sink.file = file;
    grow_buffer(sink.buffer, 2 * WRITE_BLOCK);
    return sink;
}

bool sink_flush(Sink& sink)
{
    if (sink.file == nullptr) {
        return true;
    }
    if (sink.error == 0) {
        errno = 0;
        const std::size_t written =
            sink.used > 0 ? std::fwrite(sink.buffer.memory.get(), 1, sink.used, sink.file) : 0;
        if (written != sink.used || std::fflush(sink.file) != 0) {
            sink.error = errno != 0 ? errno : EIO;
        }
    }
    sink.used = 0;
    return sink.error == 0;
}

void sink_drain(Sink& sink, Sink& piece)
{
    if (sink.error == 0 && piece.used > 0) {
        sink_flush(sink);
        errno = 0;
        if (std::fwrite(piece.buffer.memory.get(), 1, piece.used, sink.file) != piece.used) {
            sink.error = errno != 0 ? errno : EIO;
        }
    }
    piece.used = 0;
}

std::span<char> sink_space(Sink& sink, std::size_t size)
{
    if (sink.buffer.size - sink.used < size) {
        sink_flush(sink);
        if (sink.buffer.size - sink.used < size) {
            grow_buffer(sink.buffer, std::max(sink.used + size, 2 * sink.buffer.size), sink.used);
        }
    }
    return whole(sink.buffer).subspan(sink.used);
}

void sink_commit(Sink& sink, std::size_t size)
{
    sink.used += size;
    if (sink.used >= WRITE_BLOCK && sink.file != nullptr) {
        sink_flush(sink);
    }
}

void sink_write(Sink& sink, std::string_view text)
{
    const std::span<char> space = sink_space(sink, text.size());
    std::memcpy(space.data(), text.data(), text.size());
    sink_commit(sink, text.size());
}

void sink_write_hex(Sink& sink, std::span<const std::uint8_t> bytes)
{
    radioframe::bytes_to_hex(bytes, sink_space(sink, 2 * bytes.size()));
    sink_commit(sink, 2 * bytes.size());
}

void sink_put(Sink& sink, char c)
{
    sink_space(sink, 1)[0] = c;
    sink_commit(sink, 1);
}

}  // namespace cli
