// Property: xor_lfsr whitens any text as the reference model does (in every
// whole group of 8 characters it inverts those whose mask bit is set, '1' to
// '0' and anything else to '1', and it leaves a last partial group alone),
// touches nothing outside its text, and applied twice restores text made of
// '0' and '1'.
#include <memory>

#include "fuzz_support.hpp"
#include "radioframe/whitening.hpp"

namespace rf = radioframe;
using fuzzsupport::require;

namespace {

constexpr std::size_t GUARD = 16;
constexpr char GUARD_BYTE = '\x5A';

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    const std::vector<std::string> args = {text};

    // A buffer of exactly the text's size: the sanitizer sees any access past it.
    const auto exact = std::make_unique<char[]>(size);
    std::copy(text.begin(), text.end(), exact.get());
    rf::xor_lfsr({exact.get(), size});
    require(std::string(exact.get(), size) == model::whiten(text), "the model's whitening", args);

    // The same inside a larger buffer: nothing in front or behind may change.
    std::string framed = std::string(GUARD, GUARD_BYTE) + text + std::string(GUARD, GUARD_BYTE);
    for (std::size_t i = GUARD; i < GUARD + size; ++i) {
        framed[i] = (static_cast<unsigned char>(framed[i]) & 1U) != 0 ? '1' : '0';
    }
    const std::string bits = framed;
    const std::span<char> inside(framed.data() + GUARD, size);
    rf::xor_lfsr(inside);
    require(framed.compare(0, GUARD, bits, 0, GUARD) == 0 &&
                framed.compare(GUARD + size, GUARD, bits, GUARD + size, GUARD) == 0,
            "nothing outside the text changes", args);
    rf::xor_lfsr(inside);
    require(framed == bits, "twice restores 0/1 text", args);
    return 0;
}
