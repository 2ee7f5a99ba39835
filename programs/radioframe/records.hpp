// records.hpp -- the records of an input: its lines, read in large blocks.
//
// A record is a line without its line end (LF, or CR LF). The last line
// needs no line end; an empty input has no records. Any byte, NUL included,
// may stand in a record. The input is read in blocks of whole lines; the
// buffer grows beyond a block only to hold a longer line, so memory never
// depends on the number of records.
#pragma once

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string_view>

namespace cli {

// Characters on pages of their own, which the system is asked to make huge
// pages: a block is filled once per read, and faulting in a few large pages
// costs far less than faulting in many small ones.
struct PageBuffer {
    std::unique_ptr<char, void (*)(void*)> memory{nullptr, std::free};
    std::size_t size = 0;
};

// Makes `buffer` hold at least `size` characters, keeping what it held.
void grow_buffer(PageBuffer& buffer, std::size_t size);

// What the reader holds of one input between calls of next_block. It reads
// into two buffers in turn, so that a run of lines handed out stays whole
// while the next one is read.
struct RecordReader {
    std::FILE* file = nullptr;
    PageBuffer buffer;  // the one read into last
    PageBuffer other;
    std::size_t start = 0;  // first character not yet handed out
    std::size_t scan = 0;   // where the search for a line end goes on
    std::size_t end = 0;    // one past the last character read
    bool at_end = false;    // the input has nothing more to give
    int error = 0;          // errno of a failed read, 0 if none
};

// Characters the reader asks the input for in one read.
inline constexpr std::size_t READ_BLOCK = 2 * 1024 * 1024;

// Starts reading `file` in reads of up to `block` characters.
RecordReader open_records(std::FILE* file, std::size_t block = READ_BLOCK);

// Sets `lines` to the next run of whole lines of the input (the last line of
// the input may lack its line end) and returns true, or returns false at the
// end of the input (reader.error then tells a failed read; what was read
// before it still came out). One read is made for each run, more only while
// no line has ended, so a terminal or a pipe gets each line as it comes. The
// view stays valid until the next call but one.
bool next_block(RecordReader& reader, std::string_view& lines);

// Takes the first record off `lines`, a run from next_block; false when none is left.
bool take_record(std::string_view& lines, std::string_view& record);

}  // namespace cli
