// crcmodel.hpp -- parametrised CRCs: any width from 8 to 32, any polynomial.
//
// A model is written as the CRC RevEng catalogue writes one: width,
// polynomial (without its top bit), initial register, final XOR, and whether
// input bytes and the result are bit-reflected. `crc_model_compute` is the
// plain bit-by-bit register, the reference every faster form is held to;
// "123456789" gives the model's catalogue check value. `CrcTable` is the
// fast form: the model compiled once (at compile time where the model is a
// constant) into 256 entries, the register then advanced a byte a step.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <numeric>
#include <span>

namespace radioframe {

struct CrcModel {
    std::uint8_t width = 16;      // 8 to 32 bits
    std::uint32_t poly = 0x8005;  // the generator polynomial, without its x^width term
    std::uint32_t init = 0xFFFF;  // the register before the first byte
    std::uint32_t xorout = 0;     // XORed into the result
    bool reflected = false;       // input bytes and the result bit-reflected (refin = refout)

    friend constexpr bool operator==(const CrcModel&, const CrcModel&) = default;
};

// Whether the model's width is 8 to 32 bits and its values fit it.
bool crc_model_valid(const CrcModel& model);

// The check value of `data` under `model`, in the low `width` bits.
std::uint32_t crc_model_compute(const CrcModel& model, std::span<const std::uint8_t> data);

// The low `width` bits set.
constexpr std::uint32_t crc_width_mask(unsigned width)
{
    return width >= 32 ? 0xFFFFFFFFU : (std::uint32_t{1} << width) - 1U;
}

// The low `width` bits of `value`, in the other order.
constexpr std::uint32_t crc_reflect(std::uint32_t value, unsigned width)
{
    std::uint32_t out = 0;
    for (unsigned bit = 0; bit < width; ++bit) {
        out = (out << 1) | ((value >> bit) & 1U);
    }
    return out;
}

// A valid model compiled for a byte a step. A model that is not reflected
// runs with its register at the top of 32 bits (the top byte meets the
// input byte); a reflected one with its register reflected at the bottom.
struct CrcTable {
    CrcModel model;
    std::uint32_t start = 0;  // the register before the first byte, in the table's form
    std::array<std::uint32_t, 256> entries{};
};

// Compiles `model`, which crc_model_valid accepts.
constexpr CrcTable crc_table_make(const CrcModel& model)
{
    CrcTable table{model, 0, {}};
    const unsigned width = model.width;
    if (model.reflected) {
        const std::uint32_t poly = crc_reflect(model.poly, width);
        for (std::uint32_t i = 0; i < 256; ++i) {
            std::uint32_t reg = i;
            for (int bit = 0; bit < 8; ++bit) {
                reg = (reg & 1U) != 0 ? (reg >> 1) ^ poly : reg >> 1;
            }
            table.entries[i] = reg;
        }
        table.start = crc_reflect(model.init, width);
    } else {
        const unsigned up = 32 - width;
        const std::uint32_t poly = model.poly << up;
        for (std::uint32_t i = 0; i < 256; ++i) {
            std::uint32_t reg = i << 24;
            for (int bit = 0; bit < 8; ++bit) {
                reg = (reg & 0x80000000U) != 0 ? (reg << 1) ^ poly : reg << 1;
            }
            table.entries[i] = reg;
        }
        table.start = model.init << up;
    }
    return table;
}

// The check value of `data` under the table's model: crc_model_compute's
// result, a byte a step.
constexpr std::uint32_t crc_table_compute(const CrcTable& table, std::span<const std::uint8_t> data)
{
    const unsigned width = table.model.width;
    std::uint32_t reg = 0;
    if (table.model.reflected) {
        reg = std::accumulate(data.begin(), data.end(), table.start,
                              [&](std::uint32_t r, std::uint8_t byte) {
                                  return (r >> 8) ^ table.entries[(r ^ byte) & 0xFFU];
                              });
    } else {
        reg = std::accumulate(data.begin(), data.end(), table.start,
                              [&](std::uint32_t r, std::uint8_t byte) {
                                  return (r << 8) ^ table.entries[(r >> 24) ^ byte];
                              }) >>
              (32 - width);
    }
    return (reg ^ table.model.xorout) & crc_width_mask(width);
}

}  // namespace radioframe
