// bit_forms -- fuzz input read as the frame scanner's three forms of bits,
// and bits written back in each form.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "radioframe/scanner.hpp"

namespace fuzzsupport {

// The bits of `input` read in `form`, as '0'/'1' text: in text every byte
// but '1' is a 0; unpacked, every byte but 0 is a 1; packed, eight bits a
// byte, first bit the highest.
inline std::string bits_of(std::string_view input, radioframe::BitForm form)
{
    std::string bits;
    for (const char c : input) {
        const auto byte = static_cast<unsigned char>(c);
        switch (form) {
            case radioframe::BitForm::text:
                bits += c == '1' ? '1' : '0';
                break;
            case radioframe::BitForm::unpacked:
                bits += byte != 0 ? '1' : '0';
                break;
            case radioframe::BitForm::packed:
                for (int bit = 7; bit >= 0; --bit) {
                    bits += ((byte >> bit) & 1U) != 0 ? '1' : '0';
                }
                break;
        }
    }
    return bits;
}

// `bits` ('0'/'1' text) written in `form`; packed, the whole bytes only.
inline std::string written_as(const std::string& bits, radioframe::BitForm form)
{
    if (form == radioframe::BitForm::text) {
        return bits;
    }
    std::string out;
    if (form == radioframe::BitForm::unpacked) {
        for (const char c : bits) {
            out += c == '1' ? '\x01' : '\0';
        }
        return out;
    }
    for (std::size_t i = 0; i + 8 <= bits.size(); i += 8) {
        unsigned byte = 0;
        for (std::size_t k = 0; k < 8; ++k) {
            byte = byte << 1 | (bits[i + k] == '1' ? 1U : 0U);
        }
        out += static_cast<char>(byte);
    }
    return out;
}

}  // namespace fuzzsupport
