#include "radioframe/chips.hpp"

#include <cstring>

namespace radioframe {

std::size_t expand_chips(std::string_view bits, std::span<char> chips)
{
    if (chips.size() < expanded_capacity(bits.size())) {
        return 0;
    }
    char* out = chips.data();
    for (const char c : bits) {
        if (c == '0') {
            std::memcpy(out, "000", ZERO_CHIPS);
            out += ZERO_CHIPS;
        } else {
            std::memcpy(out, "11", ONE_CHIPS);
            out += ONE_CHIPS;
        }
    }
    return static_cast<std::size_t>(out - chips.data());
}

std::size_t collapse_chips(std::string_view chips, ChipRun& run, std::span<char> bits)
{
    if (bits.size() < collapsed_capacity(chips.size())) {
        return 0;
    }
    char* out = bits.data();
    bool zero = run.zero;
    std::uint32_t pending = run.pending;
    for (const char c : chips) {
        const bool chip_zero = c == '0';
        // A change of level drops what is left of the run before.
        if (chip_zero != zero) {
            zero = chip_zero;
            pending = 0;
        }
        ++pending;
        if (pending == (zero ? ZERO_CHIPS : ONE_CHIPS)) {
            *out++ = zero ? '0' : '1';
            pending = 0;
        }
    }
    run = {zero, pending};
    return static_cast<std::size_t>(out - bits.data());
}

}  // namespace radioframe
