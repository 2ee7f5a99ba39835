#include "radioframe/scramble.hpp"

#include <algorithm>
#include <cstring>

#include "radioframe/bittext.hpp"

namespace radioframe {
namespace {

constexpr std::uint8_t FIRST_BYTE_KEY = 0x76;
constexpr std::uint8_t CHAIN_STEP = 0x24;
constexpr std::int32_t CHAIN_START = SCRAMBLE_OFFSET + 2;

// Index of the last byte of the scrambled region: the chain runs from byte 10
// up to, not including, this one.
constexpr std::int32_t region_end(std::int32_t n)
{
    return n - 3 > CHAIN_START ? n - 3 : CHAIN_START;
}

constexpr std::uint8_t chain(std::uint8_t scrambled_previous, std::uint8_t byte)
{
    return static_cast<std::uint8_t>(static_cast<std::uint8_t>(scrambled_previous - CHAIN_STEP) ^
                                     byte);
}

// Whether an n-byte frame can be (de)scrambled from `source` into `target`.
bool fits(std::span<const std::uint8_t> source, std::span<const std::uint8_t> target,
          std::int32_t n)
{
    return n >= 1 && source.size() >= scrambled_capacity(n) &&
           target.size() >= scrambled_capacity(n);
}

}  // namespace

bool descramble_payload(std::span<const std::uint8_t> raw, std::span<std::uint8_t> plain,
                        std::int32_t n)
{
    if (!fits(raw, plain, n)) {
        return false;
    }
    const auto end = static_cast<std::size_t>(region_end(n));
    constexpr auto start = static_cast<std::size_t>(SCRAMBLE_OFFSET);

    plain[start] = raw[start];
    plain[start + 1] = static_cast<std::uint8_t>(raw[start + 1] ^ FIRST_BYTE_KEY);
    // Every link uses the received byte before it, so a damaged byte spoils only two.
    for (std::size_t p = CHAIN_START; p < end; ++p) {
        plain[p] = chain(raw[p - 1], raw[p]);
    }
    // With no chain (short frames) plain[10] still holds raw[10] and this makes 0.
    plain[end] = static_cast<std::uint8_t>(raw[end] ^ plain[CHAIN_START]);
    return true;
}

bool scramble_payload(std::span<const std::uint8_t> plain, std::span<std::uint8_t> raw,
                      std::int32_t n)
{
    if (!fits(plain, raw, n)) {
        return false;
    }
    const auto end = static_cast<std::size_t>(region_end(n));
    constexpr auto start = static_cast<std::size_t>(SCRAMBLE_OFFSET);

    raw[start] = plain[start];
    raw[start + 1] = static_cast<std::uint8_t>(plain[start + 1] ^ FIRST_BYTE_KEY);
    for (std::size_t p = CHAIN_START; p < end; ++p) {
        raw[p] = chain(raw[p - 1], plain[p]);
    }
    raw[end] = static_cast<std::uint8_t>(plain[end] ^ plain[CHAIN_START]);
    return true;
}

std::int32_t convert_payload(std::string_view text, bool descrambling,
                             std::span<std::uint8_t> result, std::span<std::uint8_t> work)
{
    if (result.size() < payload_capacity(text.size()) ||
        work.size() < payload_capacity(text.size())) {
        return 0;
    }
    const std::span<std::uint8_t> source = work;
    const std::int32_t n = bitstring_to_bytes(text, source);
    if (n == 0) {
        return 0;
    }
    // The scrambling of a short frame reads bytes 8 to 10 beyond its end: zeros.
    const std::size_t used = std::max(static_cast<std::size_t>(n), FRAME_MIN_CAPACITY);
    std::memset(source.data() + static_cast<std::size_t>(n), 0, used - static_cast<std::size_t>(n));
    std::memcpy(result.data(), source.data(), used);
    if (descrambling) {
        descramble_payload(source, result, n);
    } else {
        scramble_payload(source, result, n);
    }
    result[static_cast<std::size_t>(n - 1)] = 0;
    if (n >= 2) {
        result[static_cast<std::size_t>(n - 2)] = 0;
    }
    return n;
}

}  // namespace radioframe
