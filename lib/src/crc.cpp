#include "radioframe/crc.hpp"

#include <array>
#include <numeric>

#include "forms.hpp"

namespace radioframe {
namespace {

constexpr std::uint32_t INITIAL = 0xFFFF;
constexpr std::uint32_t POLYNOMIAL = 0x8005;

// The register after shifting in the 8 bits of `byte`, one at a time.
constexpr std::uint32_t shift_byte(std::uint32_t reg, std::uint32_t byte)
{
    reg ^= byte << 8;
    for (int bit = 0; bit < 8; ++bit) {
        reg = (reg & 0x8000U) != 0 ? (reg << 1) ^ POLYNOMIAL : reg << 1;
    }
    return reg & 0xFFFFU;
}

// What shifting 8 bits through the register adds, for each value of the
// register's high byte XOR the byte shifted in.
constexpr std::array<std::uint16_t, 256> CRC_TABLE = []() {
    std::array<std::uint16_t, 256> table{};
    for (std::uint32_t x = 0; x < table.size(); ++x) {
        table[x] = static_cast<std::uint16_t>(shift_byte(x << 8, 0));
    }
    return table;
}();

// Shifting k bits d into the register R through the polynomial
// g = z^16 + z^15 + z^2 + 1 gives (R * z^k + d * z^16) mod g, so with
// x = R XOR d (for k = 16), or x = (high byte of R) XOR d (for k = 8), the
// new register is (R << k, cut to 16 bits) XOR (x * z^16 mod g). Reducing
// z^(16+i) modulo g gives z^15 + z^(i+2) + z^(i+1) + z + 1 for every bit
// i of x; summed over the bits:
//   x * z^16 mod g = (x << 2) XOR (x << 1) XOR (parity of x ? 0x8003 : 0),
// where for 16-bit x the two bits shifted past bit 15 still stand for
// z^16 = 0x8005 and z^17 = 0x800F. That is the bit-by-bit register, 8 or 16
// steps at once, without a table; the tests hold it against the plain form.
// x * z^16 mod g for a 16-bit x, by the algebra above being linear in x:
// the sum of what its high byte and its low byte give alone. The low byte's
// part is CRC_TABLE's; this is the high byte's, x * z^24 mod g.
constexpr std::array<std::uint16_t, 256> HIGH_TABLE = []() {
    std::array<std::uint16_t, 256> table{};
    for (std::uint32_t x = 0; x < table.size(); ++x) {
        table[x] = static_cast<std::uint16_t>(shift_byte(shift_byte(x << 8, 0), 0));
    }
    return table;
}();

constexpr std::uint32_t PARITY_TERM = 0x8003;
constexpr std::uint32_t Z16 = 0x8005;
constexpr std::uint32_t Z17 = 0x800F;

// The parity of a 16-bit x: one flag test on x86 (GCC and clang).
std::uint32_t parity16(std::uint32_t x)
{
    return static_cast<std::uint32_t>(__builtin_parity((x ^ (x >> 8)) & 0xFFU));
}

// x * z^16 mod g for a 16-bit x. Of the product, bit 16 is x14 XOR x15 and
// bit 17 is x15, so x14 adds z^16 and x15 adds z^16 XOR z^17; every term
// depends on x alone, and none waits for another.
std::uint32_t times_z16(std::uint32_t x)
{
    const std::uint32_t low = ((x << 2) ^ (x << 1)) & 0xFFFFU;
    const std::uint32_t x14 = (x >> 14) & 1U;
    const std::uint32_t x15 = (x >> 15) & 1U;
    return low ^ (PARITY_TERM & (0U - parity16(x))) ^ (Z16 & (0U - x14)) ^
           ((Z16 ^ Z17) & (0U - x15));
}

}  // namespace

std::uint16_t forms::crc_plain(std::span<const std::uint8_t> data)
{
    return static_cast<std::uint16_t>(std::accumulate(
        data.begin(), data.end(), INITIAL,
        [](std::uint32_t reg, std::uint8_t byte) { return shift_byte(reg, byte); }));
}

std::uint16_t forms::crc_algebra(std::span<const std::uint8_t> data)
{
    std::uint32_t reg = INITIAL;
    std::size_t i = 0;
    // Two bytes a step, the first one the high half.
    for (; i + 2 <= data.size(); i += 2) {
        const std::uint32_t word = static_cast<std::uint32_t>(data[i]) << 8 | data[i + 1];
        reg = times_z16(reg ^ word);
    }
    if (i < data.size()) {
        const std::uint32_t x = (reg >> 8) ^ data[i];
        reg = ((reg << 8) & 0xFFFF) ^ times_z16(x);
    }
    return static_cast<std::uint16_t>(reg);
}

std::uint16_t forms::crc_table(std::span<const std::uint8_t> data)
{
    const auto step = [](std::uint32_t reg, std::uint8_t byte) {
        return ((reg << 8) & 0xFFFFU) ^ CRC_TABLE[(reg >> 8) ^ byte];
    };
    return static_cast<std::uint16_t>(std::accumulate(data.begin(), data.end(), INITIAL, step));
}

std::uint16_t forms::crc_pairs(std::span<const std::uint8_t> data)
{
    std::uint32_t reg = INITIAL;
    std::size_t i = 0;
    // Two bytes a step, the first one the high half, as in the algebra.
    for (; i + 2 <= data.size(); i += 2) {
        const std::uint32_t x = reg ^ (static_cast<std::uint32_t>(data[i]) << 8 | data[i + 1]);
        reg = static_cast<std::uint32_t>(HIGH_TABLE[x >> 8] ^ CRC_TABLE[x & 0xFFU]);
    }
    if (i < data.size()) {
        reg = ((reg << 8) & 0xFFFFU) ^ CRC_TABLE[(reg >> 8) ^ data[i]];
    }
    return static_cast<std::uint16_t>(reg);
}

// Two bytes a step through two tables: half the instructions of the algebra
// at the typical frame's 12 bytes, in no more processor time.
std::uint16_t crc(std::span<const std::uint8_t> data) { return forms::crc_pairs(data); }

}  // namespace radioframe
