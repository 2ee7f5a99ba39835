// stuffcodec -- inserts or removes the synchronisation bits of the 8-to-12 line code.
//
// Encoding (any letter but d) inserts the complement bits and the pair "01"
// of every byte, decoding (d) drops them unread (linecode.hpp). The text is
// converted chunk by chunk through one buffer and printed without a newline.
#include <algorithm>
#include <array>
#include <cstdio>
#include <string_view>

#include "radioframe/linecode.hpp"
#include "radioframe/print.hpp"
#include "shell.hpp"

namespace rf = radioframe;

namespace {

// Input characters per write.
constexpr std::size_t CHUNK = 12 * 1024;
using Output = std::array<char, rf::stuffed_capacity(CHUNK)>;

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        rf::print_usage(argc > 0 ? argv[0] : nullptr);
        return shell::finish(shell::STATUS_OK);
    }
    const std::string_view input = argv[2];
    const bool decoding = argv[1][0] == 'd';

    Output out;  // only characters stored before are ever written out
    for (std::size_t start = 0; start < input.size(); start += CHUNK) {
        const std::string_view chunk = input.substr(start, CHUNK);
        const bool last = start + chunk.size() == input.size();
        const std::size_t written = decoding ? rf::remove_sync_bits(chunk, start, out)
                                             : rf::insert_sync_bits(chunk, start, last, out);
        std::fwrite(out.data(), 1, written, stdout);
    }
    return shell::finish(shell::STATUS_OK);
}
