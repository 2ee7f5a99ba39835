// stuffcodec -- inserts or removes the synchronisation bits of the 8-to-12 line code.
//
// Every 8 data bits go on the line as 12: after data bits 2 and 5 of each
// byte comes their complement, and between one byte and the next the pair
// "01". Line position by line position:
//   0 1 2 | ~2 | 3 4 5 | ~5 | 6 7 | 0 1
// Encoding (any letter but d) inserts those bits, decoding (d) drops them
// unread. The text is worked on character by character, in place; any
// character is copied as it is, and the complement of anything but '0' is '0'.
#include <array>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "radioframe/usage.hpp"

namespace {

constexpr std::size_t DATA_GROUP = 8;
constexpr std::size_t LINE_GROUP = 12;

// Input characters per write: whole data and line groups, so a chunk always
// starts at position 0 of both.
constexpr std::size_t CHUNK = 4 * 1024 * 3;
static_assert(CHUNK % DATA_GROUP == 0 && CHUNK % LINE_GROUP == 0);

// Room for the output of one chunk of data characters.
using Output = std::array<char, CHUNK / DATA_GROUP * LINE_GROUP>;

char complement(char c) { return c == '0' ? '1' : '0'; }

// The line characters of data[0, count), which starts a data group; `last`
// tells whether the input ends with this stretch, so its last byte gets no pair.
std::size_t insert_sync_bits(const char* data, std::size_t count, bool last, char* line)
{
    char* out = line;
    std::size_t i = 0;
    // Whole groups that something follows: all 12 line characters.
    for (; i + DATA_GROUP < count || (!last && i + DATA_GROUP == count); i += DATA_GROUP) {
        const char* const d = data + i;
        const char group[LINE_GROUP] = {d[0], d[1], d[2], complement(d[2]),
                                        d[3], d[4], d[5], complement(d[5]),
                                        d[6], d[7], '0',  '1'};
        std::memcpy(out, group, LINE_GROUP);
        out += LINE_GROUP;
    }
    // The input's last group, whole or partial: no pair after it.
    for (std::size_t r = 0; i < count; ++i, ++r) {
        *out++ = data[i];
        if (r == 2 || r == 5) {
            *out++ = complement(data[i]);
        }
    }
    return static_cast<std::size_t>(out - line);
}

// The data characters of line[0, count), which starts a line group.
std::size_t remove_sync_bits(const char* line, std::size_t count, char* data)
{
    // Line positions that carry data.
    constexpr std::array<bool, LINE_GROUP> KEEP = {true, true,  true, false, true,  true,
                                                   true, false, true, true,  false, false};
    char* out = data;
    std::size_t i = 0;
    for (; i + LINE_GROUP <= count; i += LINE_GROUP) {
        const char* const l = line + i;
        const char group[DATA_GROUP] = {l[0], l[1], l[2], l[4], l[5], l[6], l[8], l[9]};
        std::memcpy(out, group, DATA_GROUP);
        out += DATA_GROUP;
    }
    for (std::size_t r = 0; i < count; ++i, ++r) {
        *out = line[i];
        out += KEEP[r] ? 1 : 0;
    }
    return static_cast<std::size_t>(out - data);
}

int finish(int status) { return std::fflush(stdout) != 0 || std::ferror(stdout) != 0 ? 1 : status; }

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        radioframe::print_usage(argc > 0 ? argv[0] : nullptr);
        return finish(0);
    }
    const std::string_view input = argv[2];
    const bool decoding = argv[1][0] == 'd';

    Output out;  // only characters stored before are ever written out
    for (std::size_t start = 0; start < input.size(); start += CHUNK) {
        const std::size_t count = std::min(CHUNK, input.size() - start);
        const char* const chunk = input.data() + start;
        const std::size_t written =
            decoding ? remove_sync_bits(chunk, count, out.data())
                     : insert_sync_bits(chunk, count, start + count == input.size(), out.data());
        std::fwrite(out.data(), 1, written, stdout);
    }
    return finish(0);
}
