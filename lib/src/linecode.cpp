/*
 * Adds sync characters to a string of '0' and '1' data and takes them out again. Eight data
 * characters become twelve on the line: the third and the sixth are followed by their complement,
 * and the pair 01 ends the group. The offset places the input's first character in its stream,
 * counted in data characters when inserting and in line characters when removing, so a stream can
 * be handled in pieces.
 */
#include "radioframe/linecode.hpp"

#include <array>
#include <cstring>

namespace radioframe {
namespace {

char complement(char c) { return c == '0' ? '1' : '0'; }

// Line positions that carry data.
constexpr std::array<bool, LINE_GROUP> CARRIES_DATA = {true, true,  true, false, true,  true,
                                                       true, false, true, true,  false, false};

}  // namespace

std::size_t insert_sync_bits(std::string_view data, std::size_t offset, bool last,
                             std::span<char> line)
{
    if (line.size() < stuffed_capacity(data.size())) {
        return 0;
    }
    char* out = line.data();
    const std::size_t count = data.size();
    std::size_t i = 0;
    // Character by character up to the next data group, and for the input's
    // last group, which gets no pair.
    const auto put_one = [&](std::size_t at) {
        const std::size_t r = (offset + at) % DATA_GROUP;
        *out++ = data[at];
        if (r == 2 || r == 5) {
            *out++ = complement(data[at]);
        } else if (r == DATA_GROUP - 1 && !(last && at + 1 == count)) {
            *out++ = '0';
            *out++ = '1';
        }
    };
    // With offset 5, characters 0 to 2 go singly at r = 5, 6 and 7, and whole groups start at 3.
    for (; i < count && (offset + i) % DATA_GROUP != 0; ++i) {
        put_one(i);
    }
    // Whole groups that something follows: all 12 line characters.
    for (; i + DATA_GROUP < count || (!last && i + DATA_GROUP == count); i += DATA_GROUP) {
        const char* const d = data.data() + i;
        const std::array<char, LINE_GROUP> group = {d[0], d[1], d[2], complement(d[2]),
                                                    d[3], d[4], d[5], complement(d[5]),
                                                    d[6], d[7], '0',  '1'};
        std::memcpy(out, group.data(), LINE_GROUP);
        out += LINE_GROUP;
    }
    // At offset 0, eight characters with `last` set all end up here and give 10 on the line;
    // without `last` the loop above makes them 12.
    for (; i < count; ++i) {
        put_one(i);
    }
    return static_cast<std::size_t>(out - line.data());
}

std::size_t remove_sync_bits(std::string_view line, std::size_t offset, std::span<char> data)
{
    // Sync characters are stored too, until the next store overwrites them, so the output needs
    // the line's full size.
    if (data.size() < line.size()) {
        return 0;
    }
    char* out = data.data();
    const std::size_t count = line.size();
    std::size_t i = 0;
    for (; i < count && (offset + i) % LINE_GROUP != 0; ++i) {
        *out = line[i];
        out += CARRIES_DATA[(offset + i) % LINE_GROUP] ? 1 : 0;
    }
    for (; i + LINE_GROUP <= count; i += LINE_GROUP) {
        const char* const l = line.data() + i;
        const std::array<char, DATA_GROUP> group = {l[0], l[1], l[2], l[4], l[5], l[6], l[8], l[9]};
        std::memcpy(out, group.data(), DATA_GROUP);
        out += DATA_GROUP;
    }
    // r can start at 0, since characters left over here begin on a group boundary.
    for (std::size_t r = 0; i < count; ++i, ++r) {
        *out = line[i];
        out += CARRIES_DATA[r] ? 1 : 0;
    }
    return static_cast<std::size_t>(out - data.data());
}

}  // namespace radioframe
