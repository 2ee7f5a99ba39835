// output.hpp -- the output of a run, gathered in one buffer and written in large blocks.
//
// Conversions write straight into the free space at the buffer's end; the
// buffer grows to hold a record, and is written out only between records
// (sink_end_record), so every block written ends at a line end. The first
// failed write is kept; everything after it is dropped, so a run can stop
// at the next record. A sink without a file only gathers: its buffer grows
// until the owner writes it out and empties it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <span>
#include <string_view>

#include "buffer.hpp"

namespace cli {

struct Sink {
    std::FILE* file = nullptr;  // none: gather only
    PageBuffer buffer;
    std::size_t used = 0;
    int error = 0;  // errno of the first failed write, ECANCELED once a stop signal came
    // Written out before this sink writes: the messages that go with the
    // output, so that on a terminal each shows before the lines after it.
    Sink* before = nullptr;
    // Whether what is gathered is still written out after a stop signal:
    // output whose every line was found before the stop, such as a
    // stream's frames. Otherwise a stop ends the writing at a line end.
    bool kept_on_stop = false;
};

// Bytes gathered before they are written.
inline constexpr std::size_t WRITE_BLOCK = 256 * 1024;

// A sink that writes to `file`.
Sink open_sink(std::FILE* file);

// Free space of at least `size` characters at the end of the gathered output;
// what is written there counts once sink_commit is called.
std::span<char> sink_space(Sink& sink, std::size_t size);

// Adds `size` characters written into sink_space to the output.
void sink_commit(Sink& sink, std::size_t size);

void sink_write(Sink& sink, std::string_view text);
// Writes `bytes` as two lowercase hex digits each.
void sink_write_hex(Sink& sink, std::span<const std::uint8_t> bytes);
void sink_put(Sink& sink, char c);
// The colours of the verdicts on a terminal.
inline constexpr std::string_view GREEN = "\x1b[32m";
inline constexpr std::string_view RED = "\x1b[1;31m";
inline constexpr std::string_view YELLOW = "\x1b[33m";
inline constexpr std::string_view PLAIN = "\x1b[0m";

// Writes `text`, between `colour_code` and PLAIN when `colour` is set.
void sink_write_coloured(Sink& sink, bool colour, std::string_view colour_code,
                         std::string_view text);
// Writes `number` in decimal, with spaces after it (`left`) or before it to fill `width`.
void sink_write_number(Sink& sink, std::uint64_t number, std::size_t width = 0, bool left = false);
// Writes a check sequence as four lowercase hex digits.
void sink_write_check(Sink& sink, std::uint16_t value);

// Ends a record (its line end is written): writes the gathered output out
// once it fills a block.
void sink_end_record(Sink& sink);

// Writes out what is gathered, and flushes `file`. Returns false once any
// write failed. A sink without a file keeps what it gathered.
bool sink_flush(Sink& sink);

// Writes the gathered text of `piece`, a sink without a file, to `sink`'s
// file, and empties `piece`.
void sink_drain(Sink& sink, Sink& piece);

}  // namespace cli
