// Property: a frame of 14 or more bytes scrambled by scramblecodec and
// descrambled again comes back byte for byte, with its check sequence zero.
#include "fuzz_support.hpp"
#include "radioframe/limits.hpp"

using fuzzsupport::require;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 14 || size > radioframe::SCRAMBLECODEC_FRAME_CAPACITY) {
        return 0;
    }
    const std::span<const std::uint8_t> frame(data, size);
    const std::string input = fuzzsupport::bits_of(frame);

    const auto scrambled = fuzzsupport::run_main(scramblecodec_main, {"scramblecodec", "e", input});
    require(scrambled.status == 0 && scrambled.err.empty(), "scramble succeeds", {input});
    require(scrambled.out.size() == input.size(), "scrambled length", {input});
    const auto plain =
        fuzzsupport::run_main(scramblecodec_main, {"scramblecodec", "d", scrambled.out});
    require(plain.status == 0 && plain.err.empty(), "descramble succeeds", {scrambled.out});

    const std::uint8_t zero[2] = {0, 0};
    require(plain.out == fuzzsupport::bits_of(frame.first(size - 2)) + fuzzsupport::bits_of(zero),
            "descrambling the scrambled frame gives it back", {input, scrambled.out});
    return 0;
}
