// workbench.cpp -- the frame workbench's bridge from the page's script to the library.
//
// The page hands over one record at a time: it asks wb_input for room, writes
// the record's bytes there and calls wb_parse, which turns the record into
// bit text (as it stands, from hex, or from an rtl_433 bit row). Every later
// call works on that bit text: wb_decode and wb_encode run the frame pipeline
// exactly as framecodec does, wb_line runs a line or chip code over the whole
// text, and wb_build makes the bits to send from a frame body in hex. The
// result stays here until the next call: the printed text (wb_text), the
// frame in hex (wb_frame_hex) and its bytes as on air (wb_air_hex), and the
// fields of the decoded frame.
//
// Nothing here converts bits or bytes by itself: every step is a library
// call, so the page cannot disagree with the programs. The buffers grow with
// the input; a step returns WB_NO_MEMORY when the memory cannot grow.
#include <emscripten.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string_view>

#include "limits.hpp"
#include "radioframe/bittext.hpp"
#include "radioframe/chips.hpp"
#include "radioframe/frame.hpp"
#include "radioframe/hextext.hpp"
#include "radioframe/linecode.hpp"

namespace rf = radioframe;

namespace {

// Forms of a record, as the page's input select names them.
enum Form : std::int32_t { FORM_BITS = 0, FORM_HEX = 1, FORM_ROWS = 2 };

// The four line and chip code steps of wb_line.
enum LineStep : std::int32_t {
    LINE_STUFF = 0,
    LINE_UNSTUFF = 1,
    LINE_EXPAND = 2,
    LINE_COLLAPSE = 3
};

// Characters of one "1010" nibble that stands for the lead-in in printed text.
constexpr std::int32_t LEAD_IN_NIBBLE = 4;

// Returned instead of a ParseError when a buffer could not grow.
constexpr std::int32_t WB_NO_MEMORY = 100;

// A heap buffer that only grows; its content is not kept when it does.
template <typename T>
struct Buffer {
    T* data = nullptr;
    std::size_t capacity = 0;
};

// Makes `buffer` hold at least `size` elements (and at least one).
template <typename T>
bool reserve(Buffer<T>& buffer, std::size_t size)
{
    const std::size_t wanted = size > 0 ? size : 1;
    if (buffer.data != nullptr && buffer.capacity >= wanted) {
        return true;
    }
    std::free(buffer.data);
    buffer.data = static_cast<T*>(std::malloc(wanted * sizeof(T)));
    buffer.capacity = buffer.data != nullptr ? wanted : 0;
    return buffer.data != nullptr;
}

template <typename T>
std::span<T> whole(const Buffer<T>& buffer)
{
    return {buffer.data, buffer.capacity};
}

Buffer<char> input;  // the record as the page wrote it
Buffer<char> bits;   // the record as bit text
Buffer<char> text;   // what a program prints for it
Buffer<char> hex;    // the frame in hex
Buffer<char> air;    // the frame's bytes on air, in hex
Buffer<std::uint8_t> frame;
Buffer<std::uint8_t> work;
std::size_t bits_size = 0;
std::size_t text_size = 0;
std::size_t hex_size = 0;
std::size_t air_size = 0;
rf::DecodedFrame decoded;
std::int32_t written_check = -1;  // the check sequence that encoding wrote

void clear_result()
{
    text_size = 0;
    hex_size = 0;
    air_size = 0;
    decoded = rf::DecodedFrame{};
    written_check = -1;
}

// Writes `bytes` in hex into `out` and returns the number of digits.
std::size_t write_hex(std::span<const std::uint8_t> bytes, Buffer<char>& out)
{
    if (!reserve(out, 2 * bytes.size())) {
        return 0;
    }
    rf::bytes_to_hex(bytes, whole(out));
    return 2 * bytes.size();
}

// Writes in hex the `count` bytes that the bit text `frame_text` (a frame
// from its preamble on) stands for.
bool write_text_hex(std::string_view frame_text, std::int32_t count, Buffer<char>& out,
                    std::size_t& out_size)
{
    Buffer<std::uint8_t> bytes;
    const auto size = static_cast<std::size_t>(count);
    if (!reserve(bytes, size)) {
        return false;
    }
    rf::bitstring_to_bytes(frame_text.substr(0, size * rf::BITS_PER_BYTE), whole(bytes));
    out_size = write_hex({bytes.data, size}, out);
    std::free(bytes.data);
    return out_size == 2 * size;
}

std::string_view status_message(std::int32_t status)
{
    if (status < 0 || status >= WB_NO_MEMORY) {
        return "out of memory";
    }
    return rf::parse_error_message(static_cast<rf::ParseError>(status));
}

std::string_view bit_text() { return {bits.data, bits_size}; }

// The first `size` bytes of the input, and never more than wb_input made room for.
std::string_view input_record(std::size_t size)
{
    return {input.data, size < input.capacity ? size : input.capacity};
}

// The frame pipeline's two buffers, sized for the current bit text.
bool reserve_frames()
{
    const std::size_t capacity = rf::frame_capacity(bits_size);
    return reserve(frame, capacity) && reserve(work, capacity);
}

// The results of an encoded frame, whose bytes to send are in `frame` and
// whose plain frame is the bit text from the preamble on; its text gets the
// final newline.
std::int32_t keep_encoded(const rf::EncodedFrame& encoded)
{
    if (encoded.preamble_at < 0) {
        return 0;
    }
    // The text, one repeated character, the newline and the terminator.
    if (!reserve(text, rf::encoded_text_size(encoded) + 2)) {
        return WB_NO_MEMORY;
    }
    text_size = rf::write_encoded_text(encoded, whole(frame), whole(text));
    air_size = write_hex({frame.data, static_cast<std::size_t>(encoded.bytes)}, air);
    // The check sequence written, as decoding the text reads it back; unknown
    // when the text's own preamble hides its sync pattern from the search.
    const std::size_t frame_text_size = text_size - 1;
    const rf::DecodedFrame written =
        rf::decode_frame({text.data, frame_text_size}, whole(frame), whole(work));
    written_check = written.preamble_at == LEAD_IN_NIBBLE * encoded.lead_in_nibbles &&
                            written.bytes == encoded.bytes
                        ? written.check_received
                        : -1;
    text.data[text_size++] = '\n';
    decoded.preamble_at = encoded.preamble_at;
    decoded.lead_in_nibbles = encoded.lead_in_nibbles;
    decoded.bytes = encoded.bytes;
    const auto size = static_cast<std::size_t>(encoded.bytes);
    const bool hex_written =
        write_text_hex(bit_text().substr(static_cast<std::size_t>(encoded.preamble_at)),
                       encoded.bytes, hex, hex_size);
    return air_size == 2 * size && hex_written ? 0 : WB_NO_MEMORY;
}

// Encodes the bit text as framecodec e does.
std::int32_t encode_bits()
{
    if (!reserve_frames()) {
        return WB_NO_MEMORY;
    }
    return keep_encoded(rf::encode_frame(bit_text(), whole(frame), whole(work)));
}

}  // namespace

extern "C" {

// Room for a record of `size` bytes, or null when the memory cannot grow.
EMSCRIPTEN_KEEPALIVE char* wb_input(std::size_t size)
{
    return reserve(input, size) ? input.data : nullptr;
}

// Turns the first `size` bytes of the input into bit text in the `form`
// (FORM_BITS, FORM_HEX or FORM_ROWS). Returns 0, a ParseError or WB_NO_MEMORY.
EMSCRIPTEN_KEEPALIVE std::int32_t wb_parse(std::int32_t form, std::size_t size)
{
    clear_result();
    bits_size = 0;
    const std::string_view record = input_record(size);
    if (!reserve(bits, form == FORM_BITS ? size : rf::parsed_bits_capacity(size))) {
        return WB_NO_MEMORY;
    }
    if (form == FORM_BITS) {
        record.copy(bits.data, size);
        bits_size = size;
        return 0;
    }
    const rf::ParsedBits parsed = form == FORM_ROWS ? rf::row_to_bits(record, whole(bits))
                                                    : rf::hex_to_bits(record, whole(bits));
    bits_size = parsed.size;
    return static_cast<std::int32_t>(parsed.error);
}

// Characters of the bit text that wb_parse made.
EMSCRIPTEN_KEEPALIVE std::size_t wb_bits_size() { return bits_size; }

// Decodes the bit text as framecodec d does. Returns 0 or WB_NO_MEMORY; the
// frame's fields tell whether a sync pattern was accepted.
EMSCRIPTEN_KEEPALIVE std::int32_t wb_decode()
{
    clear_result();
    if (!reserve_frames()) {
        return WB_NO_MEMORY;
    }
    decoded = rf::decode_frame(bit_text(), whole(frame), whole(work));
    if (decoded.preamble_at < 0) {
        return 0;
    }
    if (!reserve(text, rf::decoded_text_size(decoded) + 1)) {
        return WB_NO_MEMORY;
    }
    text_size = rf::write_decoded_text(decoded, whole(frame), whole(text));
    const auto size = static_cast<std::size_t>(decoded.bytes);
    hex_size = write_hex({frame.data, size}, hex);
    const bool air_written =
        write_text_hex(bit_text().substr(static_cast<std::size_t>(decoded.preamble_at)),
                       decoded.bytes, air, air_size);
    return hex_size == 2 * size && air_written ? 0 : WB_NO_MEMORY;
}

// Encodes the bit text as framecodec e does, final newline included.
EMSCRIPTEN_KEEPALIVE std::int32_t wb_encode()
{
    clear_result();
    return encode_bits();
}

// Makes the bits to send of the frame body in hex (the frame from its length
// byte on) in the first `size` bytes of the input, as radioframe build does;
// the plain frame becomes the bit text. Returns 0, a ParseError or
// WB_NO_MEMORY.
EMSCRIPTEN_KEEPALIVE std::int32_t wb_build(std::size_t size)
{
    clear_result();
    bits_size = 0;
    Buffer<std::uint8_t> body;
    if (!reserve(body, size / 2)) {
        return WB_NO_MEMORY;
    }
    const rf::ParsedBytes parsed = rf::hex_to_bytes(input_record(size), whole(body));
    std::int32_t status = static_cast<std::int32_t>(parsed.error);
    if (parsed.error == rf::ParseError::none) {
        const std::size_t capacity = rf::built_frame_capacity(parsed.size);
        status = WB_NO_MEMORY;
        if (reserve(frame, capacity) && reserve(work, capacity)) {
            const rf::EncodedFrame encoded =
                rf::build_frame({body.data, parsed.size}, whole(frame), whole(work));
            const auto n = static_cast<std::size_t>(encoded.bytes);
            if (reserve(bits, rf::bitstring_capacity(n))) {
                bits_size = rf::bytes_to_bitstring(whole(work), encoded.bytes, whole(bits));
                status = keep_encoded(encoded);
            }
        }
    }
    std::free(body.data);
    return status;
}

// Runs one line or chip code step (a LineStep) over the whole bit text, as
// stuffcodec (e, d) and chipcodec (d, e) do. Returns 0 or WB_NO_MEMORY.
EMSCRIPTEN_KEEPALIVE std::int32_t wb_line(std::int32_t step)
{
    clear_result();
    const std::size_t capacity = step == LINE_STUFF      ? rf::stuffed_capacity(bits_size)
                                 : step == LINE_EXPAND   ? rf::expanded_capacity(bits_size)
                                 : step == LINE_COLLAPSE ? rf::collapsed_capacity(bits_size)
                                                         : bits_size;
    if (!reserve(text, capacity)) {
        return WB_NO_MEMORY;
    }
    if (step == LINE_STUFF) {
        text_size = rf::insert_sync_bits(bit_text(), 0, true, whole(text));
    } else if (step == LINE_UNSTUFF) {
        text_size = rf::remove_sync_bits(bit_text(), 0, whole(text));
    } else if (step == LINE_EXPAND) {
        text_size = rf::expand_chips(bit_text(), whole(text));
    } else {
        rf::ChipRun run;
        text_size = rf::collapse_chips(bit_text(), run, whole(text));
    }
    return 0;
}

// The result of the last step.
EMSCRIPTEN_KEEPALIVE const char* wb_text() { return text.data; }
EMSCRIPTEN_KEEPALIVE std::size_t wb_text_size() { return text_size; }
EMSCRIPTEN_KEEPALIVE const char* wb_frame_hex() { return hex.data; }
EMSCRIPTEN_KEEPALIVE std::size_t wb_frame_hex_size() { return hex_size; }
EMSCRIPTEN_KEEPALIVE const char* wb_air_hex() { return air.data; }
EMSCRIPTEN_KEEPALIVE std::size_t wb_air_hex_size() { return air_size; }
EMSCRIPTEN_KEEPALIVE std::int32_t wb_preamble_at() { return decoded.preamble_at; }
EMSCRIPTEN_KEEPALIVE std::int32_t wb_lead_in_nibbles() { return decoded.lead_in_nibbles; }
EMSCRIPTEN_KEEPALIVE std::int32_t wb_bytes() { return decoded.bytes; }
EMSCRIPTEN_KEEPALIVE std::int32_t wb_check_received() { return decoded.check_received; }
EMSCRIPTEN_KEEPALIVE std::int32_t wb_check_computed() { return decoded.check_computed; }
EMSCRIPTEN_KEEPALIVE std::int32_t wb_valid() { return decoded.valid ? 1 : 0; }
// After wb_encode or wb_build: the check sequence written, or -1 when unknown.
EMSCRIPTEN_KEEPALIVE std::int32_t wb_check_written() { return written_check; }

// The message of a wb_parse or wb_build status, with its size.
EMSCRIPTEN_KEEPALIVE const char* wb_message(std::int32_t status)
{
    return status_message(status).data();
}
EMSCRIPTEN_KEEPALIVE std::size_t wb_message_size(std::int32_t status)
{
    return status_message(status).size();
}

// The frame layout and framecodec's accepted input, for the page's diagram and notes.
EMSCRIPTEN_KEEPALIVE std::int32_t wb_preamble_bytes() { return rf::PREAMBLE_BYTES; }
EMSCRIPTEN_KEEPALIVE std::int32_t wb_sync_bytes()
{
    return static_cast<std::int32_t>(rf::SYNC_WORD.size());
}
EMSCRIPTEN_KEEPALIVE std::int32_t wb_length_byte() { return rf::LENGTH_BYTE; }
EMSCRIPTEN_KEEPALIVE std::int32_t wb_check_sequence_bytes() { return rf::CHECK_SEQUENCE_BYTES; }
EMSCRIPTEN_KEEPALIVE std::int32_t wb_min_input() { return rf::FRAMECODEC_MIN_INPUT; }
EMSCRIPTEN_KEEPALIVE std::int32_t wb_max_input() { return rf::FRAMECODEC_MAX_INPUT; }

}  // extern "C"
