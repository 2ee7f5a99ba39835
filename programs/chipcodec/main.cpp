// chipcodec -- expands bits into pulse-width chips or collapses chips into bits.
//
// A 0 bit is sent as three zero chips, a 1 bit as two one chips. Expanding
// (d) prints "000" for every '0' and "11" for every other character.
// Collapsing (any other letter) turns each run of k zero chips into k div 3
// zeros and each run of k one chips (any character but '0') into k div 2
// ones; what is left of a run is dropped. With fewer than two arguments it
// prints nothing.
#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <string_view>

namespace {

constexpr std::size_t ZERO_CHIPS = 3;
constexpr std::size_t ONE_CHIPS = 2;

// Characters buffered before a write; expanding one input character makes at most 3.
constexpr std::size_t BUFFER_SIZE = 64 * 1024;
constexpr std::size_t EXPAND_CHUNK = BUFFER_SIZE / ZERO_CHIPS - 1;

using Output = std::array<char, BUFFER_SIZE>;

bool is_zero(char c) { return c == '0'; }

void expand(std::string_view bits, Output& out)
{
    for (std::size_t start = 0; start < bits.size(); start += EXPAND_CHUNK) {
        const std::size_t end = std::min(bits.size(), start + EXPAND_CHUNK);
        char* o = out.data();
        for (std::size_t i = start; i < end; ++i) {
            // Four bytes are stored either way; the next character overwrites the spare ones.
            const bool zero = is_zero(bits[i]);
            std::memcpy(o, zero ? "000" : "11\0", 4);
            o += zero ? ZERO_CHIPS : ONE_CHIPS;
        }
        std::fwrite(out.data(), 1, static_cast<std::size_t>(o - out.data()), stdout);
    }
}

// Appends `count` copies of `bit`, writing out the buffer whenever it fills.
void put_bits(char bit, std::size_t count, Output& out, std::size_t& used)
{
    while (count > 0) {
        const std::size_t room = std::min(count, out.size() - used);
        std::memset(out.data() + used, bit, room);
        used += room;
        count -= room;
        if (used == out.size()) {
            std::fwrite(out.data(), 1, used, stdout);
            used = 0;
        }
    }
}

void collapse(std::string_view chips, Output& out)
{
    std::size_t used = 0;
    // A run starts at every change of level, so the chip count never carries over.
    for (std::size_t start = 0; start < chips.size();) {
        const bool zero = is_zero(chips[start]);
        std::size_t end = start + 1;
        while (end < chips.size() && is_zero(chips[end]) == zero) {
            ++end;
        }
        const std::size_t run = end - start;
        put_bits(zero ? '0' : '1', zero ? run / ZERO_CHIPS : run / ONE_CHIPS, out, used);
        start = end;
    }
    std::fwrite(out.data(), 1, used, stdout);
}

int finish(int status) { return std::fflush(stdout) != 0 || std::ferror(stdout) != 0 ? 1 : status; }

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        return 0;
    }
    const std::string_view input = argv[2];
    Output out{};
    if (argv[1][0] == 'd') {
        expand(input, out);
    } else {
        collapse(input, out);
    }
    return finish(0);
}
