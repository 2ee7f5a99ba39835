// records.hpp -- the records of an input: its lines, read in large blocks.
//
// A record is a line without its line end (LF, or CR LF). The last line
// needs no line end; an empty input has no records. Any byte, NUL included,
// may stand in a record. The input is read in blocks of whole lines; a
// buffer grows beyond a block only to hold a longer line, so memory never
// depends on the number of records.
#pragma once

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <memory>
#include <string_view>

#include <sys/types.h>

#include "buffer.hpp"

namespace cli {

// What the reader knows of one input between calls of next_block. The
// unfinished last line stays in the buffer it was read into, until the next
// call moves it to the front of its own buffer.
struct RecordReader {
    std::FILE* file = nullptr;
    std::size_t block = 0;                // characters asked for in one read
    bool may_wait = false;                // a pipe or a terminal: a read may wait for the writer
    bool told_waiting = false;            // the last call returned before a read that would wait
    const PageBuffer* holding = nullptr;  // the buffer read into last
    std::size_t start = 0;                // in it, the first character not yet handed out
    std::size_t scan = 0;                 // where the search for a line end goes on
    std::size_t end = 0;                  // one past the last character read
    bool at_end = false;                  // the input has nothing more to give
    int error = 0;                        // errno of a failed read, 0 if none
};

// Characters the reader asks the input for in one read.
inline constexpr std::size_t READ_BLOCK = 2 * 1024 * 1024;

// Starts reading `file` in reads of up to `block` characters.
RecordReader open_records(std::FILE* file, std::size_t block = READ_BLOCK);

// Reads the next run of whole lines of the input into `into` (the last line
// of the input may lack its line end), sets `lines` to it and returns true;
// or returns false at the end of the input (reader.error then tells a failed
// read; what was read before it still came out). `into` must not be the
// buffer of the previous call, which holds the unfinished line; the view
// stays valid until `into` is passed again. One read is made for each run,
// more only while no line has ended, so a terminal or a pipe gets each line
// as it comes. When no line has ended and the next read would wait for the
// writer, it returns true with `lines` empty, so that the caller can write
// out what it has; the call after that waits. A stop signal (see stop.hpp)
// ends the input where it stands, without its unfinished line.
bool next_block(RecordReader& reader, PageBuffer& into, std::string_view& lines);

// The lines of a file that start at an offset in [begin, end), read with
// pread, so that threads can each read their own share of one file: from
// the first line that starts in the range through the line end of the last
// one, which may lie past `end` (or the end of the file). A line starts at
// `origin`, where the input starts, and behind every line end. Reads into
// `into` and sets `lines` to them (empty when no line starts in the range)
// and `after` to the offset just past them. Returns false after a failed
// read, with its errno in `error`; when the memory for the last line ran
// out, or when it would take `into` past `most` characters, `error` is
// ENOMEM and `lines` holds the whole lines before it.
bool read_lines_at(int fd, off_t begin, off_t end, PageBuffer& into, std::string_view& lines,
                   off_t& after, int& error, off_t origin = 0,
                   std::size_t most = std::numeric_limits<std::size_t>::max());

// Reads what the input has, up to `size` bytes, into `into`: a terminal or a
// pipe gives what is there without waiting for a full block. Returns the
// count, 0 at the end of the input, after an error (kept in `error`) or when
// a stop signal interrupted the read.
std::size_t read_some(std::FILE* file, void* into, std::size_t size, int& error);

// Takes the first record off `lines`, a run from next_block; false when none is left.
bool take_record(std::string_view& lines, std::string_view& record);

}  // namespace cli
