// chipcodec -- expands bits into pulse-width chips or collapses chips into bits.
//
// A 0 bit is sent as three zero chips, a 1 bit as two one chips (chips.hpp).
// Expanding (d) prints "000" for every '0' and "11" for every other
// character; collapsing (any other letter) turns runs of chips back into
// bits. The text is converted chunk by chunk through one buffer and printed
// without a newline. With fewer than two arguments it prints nothing.
#include <array>
#include <cstdio>
#include <string_view>

#include "radioframe/chips.hpp"
#include "shell.hpp"

namespace rf = radioframe;

namespace {

// Input characters per write.
constexpr std::size_t CHUNK = 16 * 1024;
using Output = std::array<char, rf::expanded_capacity(CHUNK)>;
static_assert(rf::collapsed_capacity(CHUNK) <= rf::expanded_capacity(CHUNK));

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        return shell::STATUS_OK;
    }
    const std::string_view input = argv[2];
    const bool expanding = argv[1][0] == 'd';

    Output out;  // only characters stored before are ever written out
    rf::ChipRun run;
    for (std::size_t start = 0; start < input.size(); start += CHUNK) {
        const std::string_view chunk = input.substr(start, CHUNK);
        const std::size_t written =
            expanding ? rf::expand_chips(chunk, out) : rf::collapse_chips(chunk, run, out);
        std::fwrite(out.data(), 1, written, stdout);
    }
    return shell::finish(shell::STATUS_OK);
}
