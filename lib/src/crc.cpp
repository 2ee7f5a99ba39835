#include "radioframe/crc.hpp"

namespace radioframe {
namespace {

constexpr std::uint32_t INITIAL = 0xFFFF;

// Feeding one byte b into the register R shifts it 8 times through the
// polynomial g = z^16 + z^15 + z^2 + 1. With x = (high byte of R) XOR b, the
// result is (R << 8) XOR (x * z^16 mod g). Reducing z^(16+k) modulo g gives
// z^15 + z^(k+2) + z^(k+1) + z + 1 for every k from 0 to 7, so summing over
// the bits of x:
//   x * z^16 mod g = (x << 2) XOR (x << 1) XOR (parity of x ? 0x8003 : 0).
// That is the bit-by-bit register, 8 steps at once, without a table; the
// tests hold it against the plain bit-by-bit form.
constexpr std::uint32_t PARITY_TERM = 0x8003;

}  // namespace

std::uint16_t crc(std::span<const std::uint8_t> data)
{
    std::uint32_t reg = INITIAL;
    for (const std::uint8_t byte : data) {
        const std::uint32_t x = (reg >> 8) ^ byte;
        // The parity of a byte is one flag test on x86 (GCC and clang).
        const auto parity = static_cast<std::uint32_t>(__builtin_parity(x));
        reg = ((reg << 8) ^ (x << 2) ^ (x << 1) ^ (PARITY_TERM * parity)) & 0xFFFF;
    }
    return static_cast<std::uint16_t>(reg);
}

}  // namespace radioframe
