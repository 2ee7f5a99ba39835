#include "radioframe/convenience.hpp"

#include <stdexcept>
#include <utility>

#include "radioframe/bittext.hpp"
#include "radioframe/chips.hpp"
#include "radioframe/frame.hpp"
#include "radioframe/hextext.hpp"
#include "radioframe/linecode.hpp"
#include "radioframe/scramble.hpp"
#include "radioframe/sync.hpp"

// Every buffer below is sized by its capacity function, so no call here gets
// a "too small" result; each result is cut to the size the call reports.
namespace radioframe {
namespace {

using Bytes = std::vector<std::uint8_t>;

// A text of `capacity` characters, cut to what `write` puts in it.
template <typename Write>
std::string written_text(std::size_t capacity, Write write)
{
    std::string text(capacity, '\0');
    text.resize(write(std::span<char>(text)));
    return text;
}

std::string parsed_text(std::string_view record,
                        ParsedBits (*parse)(std::string_view, std::span<char>))
{
    std::string bits(parsed_bits_capacity(record.size()), '\0');
    const ParsedBits parsed = parse(record, bits);
    if (parsed.error != ParseError::none) {
        throw std::invalid_argument(written_text(PARSE_MESSAGE_CAPACITY, [&](std::span<char> text) {
            return write_parse_message(parsed.error, record, parsed.at, text);
        }));
    }
    bits.resize(parsed.size);
    return bits;
}

std::string scrambled_text(std::string_view bits, bool descrambling)
{
    Bytes frame(payload_capacity(bits.size()));
    Bytes work(frame.size());
    const std::int32_t n = convert_payload(bits, descrambling, frame, work);
    return written_text(bitstring_capacity(static_cast<std::size_t>(n)),
                        [&](std::span<char> text) { return bytes_to_bitstring(frame, n, text); });
}

std::string encoded_text(const EncodedFrame& frame, std::span<const std::uint8_t> on_air)
{
    return written_text(encoded_text_size(frame) + 1, [&](std::span<char> text) {
        return write_encoded_text(frame, on_air, text);
    });
}

}  // namespace

std::string decode(std::string_view capture)
{
    Bytes plain(frame_capacity(capture.size()));
    Bytes work(plain.size());
    const DecodedFrame frame = decode_frame(capture, plain, work);
    return written_text(decoded_text_size(frame) + 1, [&](std::span<char> text) {
        return write_decoded_text(frame, plain, text);
    });
}

std::string encode(std::string_view frame_text)
{
    Bytes on_air(frame_capacity(frame_text.size()));
    Bytes work(on_air.size());
    return encoded_text(encode_frame(frame_text, on_air, work), on_air);
}

std::string descramble(std::string_view bits) { return scrambled_text(bits, true); }

std::string scramble(std::string_view bits) { return scrambled_text(bits, false); }

std::string unstuff(std::string_view bits)
{
    return written_text(bits.size(),
                        [&](std::span<char> data) { return remove_sync_bits(bits, 0, data); });
}

std::string stuff(std::string_view bits)
{
    return written_text(stuffed_capacity(bits.size()), [&](std::span<char> line) {
        return insert_sync_bits(bits, 0, true, line);
    });
}

std::string expand(std::string_view bits)
{
    return written_text(expanded_capacity(bits.size()),
                        [&](std::span<char> chips) { return expand_chips(bits, chips); });
}

std::string collapse(std::string_view bits)
{
    ChipRun run;
    return written_text(collapsed_capacity(bits.size()),
                        [&](std::span<char> out) { return collapse_chips(bits, run, out); });
}

std::string build(std::span<const std::uint8_t> body)
{
    Bytes on_air(built_frame_capacity(body.size()));
    Bytes work(on_air.size());
    return encoded_text(build_frame(body, on_air, work), on_air);
}

std::string parse_hex(std::string_view text) { return parsed_text(text, hex_to_bits); }

std::string parse_rows(std::string_view text) { return parsed_text(text, row_to_bits); }

InspectedFrame inspect(std::string_view capture)
{
    InspectedFrame frame;
    // A capture past 2^31 characters is decoded from a point close in front of its frame.
    const std::int64_t start = frame_search_start(capture);
    if (start < 0) {
        return frame;
    }
    const std::string_view near = capture.substr(static_cast<std::size_t>(start));
    Bytes plain(frame_capacity(near.size()));
    Bytes work(plain.size());
    const DecodedFrame decoded = decode_frame(near, plain, work);
    if (decoded.preamble_at < 0) {
        return frame;
    }
    const auto n = static_cast<std::size_t>(decoded.bytes);
    plain.resize(n);
    frame.preamble_at = start + decoded.preamble_at;
    frame.bytes = decoded.bytes;
    // A frame of 8 bytes ends at its sync word.
    if (n > static_cast<std::size_t>(LENGTH_BYTE)) {
        frame.length_byte = plain[LENGTH_BYTE];
    }
    const std::span<const std::uint8_t> payload = payload_region(plain, decoded.bytes);
    frame.payload.assign(payload.begin(), payload.end());
    frame.check_received = decoded.check_received;
    frame.check_computed = decoded.check_computed;
    frame.valid = decoded.valid;
    frame.frame = std::move(plain);
    return frame;
}

}  // namespace radioframe
