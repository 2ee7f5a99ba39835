// Property: a plain frame of 10 to 12 or of 14 or more bytes, encoded with
// encode_frame and decoded again with decode_frame, comes back byte for byte
// with a valid check and a fresh check sequence over its plain bytes, behind
// the same preamble nibbles.
//
// Input: byte 0 gives the zero characters in front of the preamble (bits 0-2)
// and the '1' characters after the frame (bits 3-5); the other bytes are
// frame bytes 8 to n-1, the last two being check-sequence placeholders.
#include <vector>

#include "fixtures.hpp"
#include "fuzz_support.hpp"
#include "radioframe/frame.hpp"
#include "radioframe/limits.hpp"

namespace rf = radioframe;
using fuzzsupport::require;
using testsupport::PREAMBLE;
using testsupport::SYNC;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1) {
        return 0;
    }
    const model::Bytes body = fuzzsupport::bytes_of({data + 1, size - 1});
    const std::size_t n = 8 + body.size();
    if (n < 10 || n == 13 || n > rf::limits::FRAMECODEC_FRAME_CAPACITY) {
        return 0;
    }
    const std::size_t lead_in = data[0] & 7U;
    const std::size_t trailing = (data[0] >> 3) & 7U;
    const std::string input = std::string(lead_in, '0') + PREAMBLE + SYNC + model::to_bits(body) +
                              std::string(trailing, '1');
    if (input.size() > static_cast<std::size_t>(rf::limits::FRAMECODEC_MAX_INPUT)) {
        return 0;
    }

    std::vector<std::uint8_t> frame(rf::frame_capacity(input.size()));
    std::vector<std::uint8_t> work(frame.size());
    const rf::EncodedFrame encoded = rf::encode_frame(input, frame, work);
    require(static_cast<std::size_t>(encoded.bytes) == n, "encoded size", {input});
    std::string air(rf::encoded_text_size(encoded) + 1, '\0');
    air.resize(rf::write_encoded_text(encoded, frame, air) - 1);  // without the repeated character

    std::vector<std::uint8_t> plain(rf::frame_capacity(air.size()));
    work.resize(plain.size());
    const rf::DecodedFrame decoded = rf::decode_frame(air, plain, work);
    require(decoded.valid, "the check sequence of the encoding holds", {input, air});
    require(decoded.lead_in_nibbles == encoded.lead_in_nibbles, "same preamble nibbles",
            {input, air});
    std::string text(rf::decoded_text_size(decoded) + 1, '\0');
    text.resize(rf::write_decoded_text(decoded, plain, text));

    model::Bytes expected(body.begin(), body.end() - 2);
    const std::uint16_t check = model::crc16(expected);
    expected.push_back(static_cast<std::uint8_t>(check >> 8));
    expected.push_back(static_cast<std::uint8_t>(check & 0xFF));
    std::string nibbles;
    for (std::size_t i = 0; i < lead_in / 4; ++i) {
        nibbles += "1010";
    }
    require(text == nibbles + PREAMBLE + SYNC + model::to_bits(expected),
            "decoding the encoding gives the frame back", {input, air});
    return 0;
}
