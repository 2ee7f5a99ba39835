#include "radioframe/crc.hpp"

namespace radioframe {
namespace {

constexpr std::uint32_t POLYNOMIAL = 0x8005;
constexpr std::uint32_t INITIAL = 0xFFFF;

}  // namespace

std::uint16_t crc(std::span<const std::uint8_t> data)
{
    // The register lives in the top half of a 32-bit word: the bit shifted out
    // is then bit 31, and the lower half stays zero, so no masking is needed.
    std::uint32_t reg = INITIAL << 16;
    for (const std::uint8_t byte : data) {
        // Feeding the byte into the high half up front is the same as testing
        // each of its bits against the register's top bit as it is shifted out.
        reg ^= static_cast<std::uint32_t>(byte) << 24;
        for (int bit = 0; bit < 8; ++bit) {
            // All ones when the top bit is set: the polynomial is applied without a branch.
            const std::uint32_t feedback = 0U - (reg >> 31);
            reg = (reg << 1) ^ (feedback & (POLYNOMIAL << 16));
        }
    }
    return static_cast<std::uint16_t>(reg >> 16);
}

}  // namespace radioframe
