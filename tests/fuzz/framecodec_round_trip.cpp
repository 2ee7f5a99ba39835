// Property: a plain frame of 10 to 12 or of 14 or more bytes, encoded by
// framecodec and decoded again, comes back byte for byte with a check
// sequence over its plain bytes, behind the same preamble nibbles.
//
// Input: byte 0 gives the zero characters in front of the preamble (bits 0-2)
// and the '1' characters after the frame (bits 3-5); the other bytes are
// frame bytes 8 to n-1, the last two being check-sequence placeholders.
#include "fuzz_support.hpp"
#include "radioframe/radioframe.hpp"

namespace rf = radioframe;
using fuzzsupport::require;

namespace {

const std::string PREAMBLE_AND_SYNC =
    "10101010101010101010101010101010" + std::string(rf::SYNC_PATTERN);

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1) {
        return 0;
    }
    const std::span<const std::uint8_t> body(data + 1, size - 1);
    const std::size_t n = 8 + body.size();
    if (n < 10 || n == 13 || n > rf::FRAMECODEC_FRAME_CAPACITY) {
        return 0;
    }
    const std::size_t lead_in = data[0] & 7U;
    const std::size_t trailing = (data[0] >> 3) & 7U;
    const std::string frame = PREAMBLE_AND_SYNC + fuzzsupport::bits_of(body);
    const std::string input = std::string(lead_in, '0') + frame + std::string(trailing, '1');
    if (input.size() > static_cast<std::size_t>(rf::FRAMECODEC_MAX_INPUT)) {
        return 0;
    }

    const auto encoded = fuzzsupport::run_main(framecodec_main, {"framecodec", "e", input});
    std::string nibbles;
    for (std::size_t i = 0; i < lead_in / 4; ++i) {
        nibbles += "1010";
    }
    require(encoded.status == 0 && encoded.err.empty(), "encode succeeds", {input});
    require(encoded.out.size() == nibbles.size() + 8 * n + 2, "encoded length", {input});
    require(encoded.out.compare(0, nibbles.size(), nibbles) == 0, "encoded nibbles", {input});
    const std::string air = encoded.out.substr(0, encoded.out.size() - 2);

    const auto decoded = fuzzsupport::run_main(framecodec_main, {"framecodec", "d", air});
    require(decoded.status == 0 && decoded.err.empty(), "decode succeeds", {air});
    const auto plain = body.first(body.size() - 2);
    const std::uint16_t check = rf::crc(plain);
    const std::uint8_t check_bytes[2] = {static_cast<std::uint8_t>(check >> 8),
                                         static_cast<std::uint8_t>(check & 0xFF)};
    const std::string expected = nibbles + PREAMBLE_AND_SYNC + fuzzsupport::bits_of(plain) +
                                 fuzzsupport::bits_of(check_bytes);
    require(decoded.out == expected, "decode of the encoding gives the frame back", {input, air});
    return 0;
}
