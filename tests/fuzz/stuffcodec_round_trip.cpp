// Property: any '0'/'1' data text (one character per input byte, its lowest
// bit) encoded by stuffcodec and decoded again comes back unchanged.
#include "fuzz_support.hpp"

using fuzzsupport::require;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::string bits(size, '0');
    for (std::size_t i = 0; i < size; ++i) {
        bits[i] = (data[i] & 1U) != 0 ? '1' : '0';
    }
    const auto line = fuzzsupport::run_main(stuffcodec_main, {"stuffcodec", "e", bits});
    require(line.status == 0 && line.err.empty(), "encode succeeds", {bits});
    const std::size_t groups = size / 8;
    const std::size_t rest = size % 8;
    // 12 line characters per data byte, 10 for the last whole one, and a
    // partial one gains a character for each of positions 2 and 5 it reaches.
    const std::size_t expected_length = rest > 0     ? 12 * groups + rest + (rest > 2) + (rest > 5)
                                        : groups > 0 ? 12 * groups - 2
                                                     : 0;
    require(line.out.size() == expected_length, "line length", {bits});
    const auto back = fuzzsupport::run_main(stuffcodec_main, {"stuffcodec", "d", line.out});
    require(back.status == 0 && back.err.empty(), "decode succeeds", {line.out});
    require(back.out == bits, "decoding the encoding gives the data back", {bits, line.out});
    return 0;
}
