// crcmodel.hpp -- parametrised CRCs: any width from 8 to 32, any polynomial.
//
// A model is written as the CRC RevEng catalogue writes one: width,
// polynomial (without its top bit), initial register, final XOR, and whether
// input bytes and the result are bit-reflected. `crc_model_compute` is the
// plain bit-by-bit register, the reference every faster form is held to;
// "123456789" gives the model's catalogue check value.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace radioframe {

struct CrcModel {
    std::uint8_t width = 16;      // 8 to 32 bits
    std::uint32_t poly = 0x8005;  // the generator polynomial, without its x^width term
    std::uint32_t init = 0xFFFF;  // the register before the first byte
    std::uint32_t xorout = 0;     // XORed into the result
    bool reflected = false;       // input bytes and the result bit-reflected (refin = refout)
};

// Whether the model's width is 8 to 32 bits and its values fit it.
bool crc_model_valid(const CrcModel& model);

// The check value of `data` under `model`, in the low `width` bits.
std::uint32_t crc_model_compute(const CrcModel& model, std::span<const std::uint8_t> data);

}  // namespace radioframe
