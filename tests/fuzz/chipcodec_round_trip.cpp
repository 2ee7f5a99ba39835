// Property: expanding any text into chips and collapsing the chips gives the
// text back as bits: '0' stays '0', every other character becomes '1'.
#include "fuzz_support.hpp"

using fuzzsupport::require;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // An argument holds no NUL; the fuzzer's zero bytes stand for '0'.
    std::string text(size, '0');
    std::string bits(size, '0');
    for (std::size_t i = 0; i < size; ++i) {
        if (data[i] != 0) {
            text[i] = static_cast<char>(data[i]);
            bits[i] = data[i] == '0' ? '0' : '1';
        }
    }
    const auto chips = fuzzsupport::run_main(chipcodec_main, {"chipcodec", "d", text});
    require(chips.status == 0 && chips.err.empty(), "expand succeeds", {text});
    const auto back = fuzzsupport::run_main(chipcodec_main, {"chipcodec", "e", chips.out});
    require(back.status == 0 && back.err.empty(), "collapse succeeds", {chips.out});
    require(back.out == bits, "collapsing the chips gives the bits back", {text, chips.out});
    return 0;
}
