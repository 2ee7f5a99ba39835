/*
 * Gathers output text in a sink's buffer and writes it to the file in blocks. The writers reserve
 * room with sink_space, fill it and count it with sink_commit; sink_end_record then flushes once a
 * block has gathered. sink_flush and sink_drain both pass their text to write_lines, and the first
 * error stays in the sink, so later text is discarded unwritten.
 */
#include "output.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cstring>

#include <unistd.h>

#include "radioframe/hextext.hpp"
#include "stop.hpp"

namespace cli {
namespace {

// Writes `text`, which ends at a line end, to `file`; returns 0 or the errno
// of the failure. After a stop signal, it writes on only to the next line
// end, or all of `text` when it is to be `whole`.
int write_lines(std::FILE* file, std::string_view text, bool whole)
{
    const int fd = fileno(file);
    if (fd < 0) {
        // A stream without a descriptor, such as a memory file.
        errno = 0;
        return std::fwrite(text.data(), 1, text.size(), file) == text.size() ? 0
               : errno != 0                                                  ? errno
                                                                             : EIO;
    }
    std::size_t done = 0;
    while (done < text.size()) {
        // Checked before each write, so a stop that interrupts one is seen on the next round. At a
        // line start nothing more goes out; if a short write left "ab" of "abc\nde\n" written, the
        // text is cut to finish with "c\n".
        if (stop::requested() && !whole) {
            if (done == 0 || text[done - 1] == '\n') {
                return ECANCELED;
            }
            const void* const line_end = std::memchr(text.data() + done, '\n', text.size() - done);
            if (line_end != nullptr) {
                text = text.substr(0, static_cast<std::size_t>(static_cast<const char*>(line_end) -
                                                               text.data() + 1));
            }
        }
        const ssize_t wrote = write(fd, text.data() + done, text.size() - done);
        if (wrote < 0 && errno != EINTR) {
            return errno;
        }
        // An interrupted write adds nothing and is tried again; a short one goes on from where it
        // ended.
        done += wrote > 0 ? static_cast<std::size_t>(wrote) : 0;
    }
    return stop::requested() && !whole ? ECANCELED : 0;
}

}  // namespace

Sink open_sink(std::FILE* file)
{
    Sink sink;
    sink.file = file;
    // A record starts with less than one block gathered, so one of up to a block fits without
    // growing the buffer.
    grow_buffer(sink.buffer, 2 * WRITE_BLOCK);
    return sink;
}

bool sink_flush(Sink& sink)
{
    if (sink.file == nullptr) {
        return true;
    }
    if (sink.before != nullptr) {
        sink_flush(*sink.before);
    }
    if (sink.error == 0 && sink.used > 0) {
        sink.error = write_lines(sink.file, std::string_view(sink.buffer.memory.get(), sink.used),
                                 sink.kept_on_stop);
    }
    // Cleared so that a failed fflush that sets no errno is reported as EIO, not as some older
    // error.
    errno = 0;
    if (sink.error == 0 && std::fflush(sink.file) != 0) {
        sink.error = errno != 0 ? errno : EIO;
    }
    // Emptied after a failure too, or the buffer would keep growing while the run winds down.
    sink.used = 0;
    return sink.error == 0;
}

void sink_drain(Sink& sink, Sink& piece)
{
    if (sink.error == 0 && piece.used > 0) {
        // Text gathered earlier must go out first to keep the order; the piece is then written
        // straight from its own buffer, without a copy.
        sink_flush(sink);
        if (sink.error == 0) {
            sink.error =
                write_lines(sink.file, std::string_view(piece.buffer.memory.get(), piece.used),
                            sink.kept_on_stop);
        }
    }
    piece.used = 0;
}

std::span<char> sink_space(Sink& sink, std::size_t size)
{
    // Growing at least doubles the buffer: with 500000 of 524288 used, asking for 30000 gives
    // 1048576. It also moves the memory, so a span from an earlier call must not be used
    // afterwards.
    if (sink.buffer.size - sink.used < size) {
        grow_buffer(sink.buffer, std::max(sink.used + size, 2 * sink.buffer.size), sink.used);
    }
    return whole(sink.buffer).subspan(sink.used);
}

void sink_commit(Sink& sink, std::size_t size) { sink.used += size; }

void sink_end_record(Sink& sink)
{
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

void sink_write_coloured(Sink& sink, bool colour, std::string_view colour_code,
                         std::string_view text)
{
    if (colour) {
        sink_write(sink, colour_code);
    }
    sink_write(sink, text);
    if (colour) {
        sink_write(sink, PLAIN);
    }
}

void sink_write_number(Sink& sink, std::uint64_t number, std::size_t width, bool left)
{
    // The largest 64-bit number has 20 digits, so to_chars cannot run out of room.
    std::array<char, 20> digits{};
    const auto result = std::to_chars(digits.data(), digits.data() + digits.size(), number);
    const auto size = static_cast<std::size_t>(result.ptr - digits.data());
    // A number wider than the field is written whole, unpadded. For 42 in width 5, pad is 3: the
    // digits go at offset 3, or at 0 with the spaces from 2 when `left` is set.
    const std::size_t pad = width > size ? width - size : 0;
    const std::span<char> space = sink_space(sink, size + pad);
    std::memset(space.data() + (left ? size : 0), ' ', pad);
    std::memcpy(space.data() + (left ? 0 : pad), digits.data(), size);
    sink_commit(sink, size + pad);
}

void sink_write_check(Sink& sink, std::uint16_t value)
{
    // High byte first, whatever the machine's byte order: 0x0A1F is written as 0a1f.
    const std::array<std::uint8_t, 2> bytes = {static_cast<std::uint8_t>(value >> 8),
                                               static_cast<std::uint8_t>(value & 0xFF)};
    sink_write_hex(sink, bytes);
}

}  // namespace cli
