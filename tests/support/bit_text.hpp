// bit_text -- building bit text for tests.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <random>
#include <string>
#include <vector>

#include "fixtures.hpp"

namespace testsupport {

// The bytes as '0'/'1' text, most significant bit first.
inline std::string bits_of(const std::vector<std::uint8_t>& bytes)
{
    std::string text;
    for (const std::uint8_t byte : bytes) {
        for (int bit = 7; bit >= 0; --bit)
            text += ((byte >> bit) & 1) != 0 ? '1' : '0';
    }
    return text;
}

inline std::string bits_of(std::initializer_list<std::uint8_t> bytes)
{
    return bits_of(std::vector<std::uint8_t>(bytes));
}

// `count` copies of `piece`.
inline std::string repeat(const std::string& piece, std::size_t count)
{
    std::string text;
    text.reserve(piece.size() * count);
    for (std::size_t i = 0; i < count; ++i)
        text += piece;
    return text;
}

// `length` random characters '0' and '1'.
inline std::string random_bits(std::mt19937& random, std::size_t length)
{
    std::string text(length, '0');
    for (char& c : text)
        c = (random() & 1U) != 0 ? '1' : '0';
    return text;
}

}  // namespace testsupport
