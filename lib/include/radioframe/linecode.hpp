// linecode.hpp -- the 8-to-12 line code: synchronisation bits in and out.
//
// Every 8 data bits go on the line as 12. After data bits 2 and 5 of each
// byte comes their complement, and between one byte and the next the pair
// "01"; the pair after the input's last byte is left out. Line position by
// line position:
//   0 1 2 | ~2 | 3 4 5 | ~5 | 6 7 | 0 1
// Characters are copied as they are; the complement of '0' is '1' and of any
// other character '0'. Decoding drops positions 3, 7, 10 and 11 unread.
//
// Both functions take the text in chunks: `offset` is the index of the
// chunk's first character in the whole text, so a long text may be passed
// piece by piece into a small buffer. They print nothing and keep no state.
// A buffer smaller than its capacity below gets a count of 0, and nothing
// is written into it.
#pragma once

#include <cstddef>
#include <span>
#include <string_view>

namespace radioframe {

inline constexpr std::size_t DATA_GROUP = 8;
inline constexpr std::size_t LINE_GROUP = 12;

// Line characters that `count` data characters make at the most, wherever they start.
constexpr std::size_t stuffed_capacity(std::size_t count)
{
    return (count / DATA_GROUP + 1) * LINE_GROUP;
}

// Writes the line characters of the data characters `data`, the first of
// which is character `offset` of the whole data text, into `line`, which
// holds stuffed_capacity(data.size()) characters. `last` tells that the
// chunk ends the whole text, so that its last byte gets no pair. Returns the
// number of characters written.
std::size_t insert_sync_bits(std::string_view data, std::size_t offset, bool last,
                             std::span<char> line);

// Writes the data characters of the line characters `line`, the first of
// which is character `offset` of the whole line text, into `data`, which
// holds line.size() characters. Returns the number written.
std::size_t remove_sync_bits(std::string_view line, std::size_t offset, std::span<char> data);

}  // namespace radioframe
