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
// fields of the decoded frame. A line of bit rows or of rtl_433's output
// holds rows: wb_rows finds them and wb_row_parse makes one row the bit
// text, both with the code that radioframe reads them with. wb_scan runs the
// frame scanner over the bit text and keeps every frame it finds; wb_found
// and wb_found_show tell of them one by one.
//
// Nothing here converts bits or bytes by itself: every step is a library
// call, or radioframe's own reading of rows, so the page cannot disagree
// with the programs. The buffers grow with
// the input; a step returns WB_NO_MEMORY when the memory cannot grow.
#include <emscripten.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string_view>
#include <vector>

#include "radioframe/bittext.hpp"
#include "radioframe/chips.hpp"
#include "radioframe/convenience.hpp"
#include "radioframe/frame.hpp"
#include "radioframe/hextext.hpp"
#include "radioframe/limits.hpp"
#include "radioframe/linecode.hpp"
#include "radioframe/notation.hpp"
#include "radioframe/rows.hpp"
#include "radioframe/rtl433.hpp"
#include "radioframe/scanner.hpp"

namespace rf = radioframe;

namespace {

// Forms of a record, as the page's input select names them.
enum Form : std::int32_t { FORM_BITS = 0, FORM_HEX = 1, FORM_ROWS = 2, FORM_RTL433 = 3 };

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
// Returned by wb_scan for a character other than 0, 1, space or tab in bit text.
constexpr std::int32_t WB_NOT_A_BIT = 101;
// Returned by wb_scan for settings out of their ranges.
constexpr std::int32_t WB_BAD_SETTINGS = 102;
// Returned by wb_row_parse for a row that does not read; its message says why.
constexpr std::int32_t WB_BAD_ROW = 103;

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

// Makes `buffer` hold at least `size` elements, keeping its content.
template <typename T>
bool grow(Buffer<T>& buffer, std::size_t size)
{
    if (buffer.capacity >= size) {
        return true;
    }
    const std::size_t wanted = size > 2 * buffer.capacity ? size : 2 * buffer.capacity;
    void* grown = std::realloc(buffer.data, wanted * sizeof(T));
    if (grown == nullptr) {
        return false;
    }
    buffer.data = static_cast<T*>(grown);
    buffer.capacity = wanted;
    return true;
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

// What wb_found tells of a frame, as the page names it.
enum FoundField : std::int32_t {
    FOUND_OFFSET = 0,
    FOUND_PREAMBLE_BITS = 1,
    FOUND_SYNC_ERRORS = 2,
    FOUND_BYTES = 3,
    FOUND_LENGTH_BYTE = 4,
    FOUND_CHECK_RECEIVED = 5,
    FOUND_CHECK_COMPUTED = 6,
    FOUND_PAYLOAD_BYTES = 7,
    FOUND_VALID = 8,
    FOUND_TRUNCATED = 9
};

rf::FrameScanner scanner;
std::vector<rf::FoundFrame> found;  // every frame that wb_scan found, each its own copy
std::size_t not_a_bit_at = 0;       // the column of the character that wb_scan refused

std::vector<rf::BitRow> rows;  // the rows of the line in the input
// rtl_433's output: the reader, what it knew in front of the lines that
// wb_rows read (for wb_rows_again, kept where it changed), and its rows.
struct KeptReader {
    std::size_t line;  // the first line it stood in front of
    rf::Rtl433Reader reader;
};
rf::Rtl433Reader rtl433_reader;
std::vector<KeptReader> rtl433_before;
std::size_t rtl433_lines = 0;
std::vector<rf::Rtl433Row> rtl433_rows;
rf::RowBits row_bits;           // what the last row made, or what is wrong with it
std::vector<char> row_message;  // and the message of what is wrong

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
    if (status == WB_NOT_A_BIT) {
        return "not a bit";
    }
    if (status == WB_BAD_ROW) {
        return {row_message.data(), row_message.size()};
    }
    if (status == WB_BAD_SETTINGS) {
        return "preamble bits must be 0 to 32, sync errors 0 to 4";
    }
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

// Keeps a copy of every frame that scan_next reports until it needs more or is done.
void keep_frames()
{
    rf::ScannedFrame reported;
    while (rf::scan_next(scanner, reported) == rf::ScanStep::frame) {
        found.push_back(rf::found_frame(reported));
    }
}

// Drops the spaces and tabs of the bit text, which group bits and are no
// bits. Returns 0, or WB_NOT_A_BIT with not_a_bit_at set to its column.
std::int32_t compact_bits()
{
    std::size_t kept = 0;
    for (std::size_t at = 0; at < bits_size; ++at) {
        const char c = bits.data[at];
        if (c == '0' || c == '1') {
            bits.data[kept++] = c;
        } else if (c != ' ' && c != '\t') {
            not_a_bit_at = at + 1;
            return WB_NOT_A_BIT;
        }
    }
    bits_size = kept;
    return 0;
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

// Finds the rows of the line in the first `size` bytes of the input: rtl_433's
// output (FORM_RTL433), where most lines hold none, or bit rows apart by '/'
// (FORM_ROWS). Returns their number. The rows point into the input.
// Reads `line` of rtl_433's output with `reader` into `rows`.
void read_rtl433(rf::Rtl433Reader& reader, std::string_view line)
{
    rows.clear();
    rf::Rtl433Line read = rf::rtl433_read_line(reader, line, rtl433_rows);
    if (read.too_small) {
        rtl433_rows.resize(read.rows);
        read = rf::rtl433_read_line(reader, line, rtl433_rows);
    }
    for (std::size_t i = 0; i < read.rows; ++i) {
        rows.push_back(rtl433_rows[i]);
    }
}

// rtl_433's output is read on from the lines before it (its CSV header,
// decoded output beside its echoes): wb_rows_start begins an input.
EMSCRIPTEN_KEEPALIVE std::int32_t wb_rows(std::int32_t form, std::size_t size)
{
    const std::string_view line = input_record(size);
    if (form != FORM_RTL433) {
        rows.clear();
        rf::RowCursor cursor;
        for (rf::BitRow row; rf::next_row(line, cursor, row);) {
            rows.push_back(row);
        }
        return static_cast<std::int32_t>(rows.size());
    }
    // What the reader knew in front of the line, kept where it changed.
    if (rtl433_before.empty() || !(rtl433_before.back().reader == rtl433_reader)) {
        rtl433_before.push_back({rtl433_lines, rtl433_reader});
    }
    ++rtl433_lines;
    read_rtl433(rtl433_reader, line);
    return static_cast<std::int32_t>(rows.size());
}

std::string_view hint;   // what wb_hint found
Buffer<char> hint_bits;  // its scratch space

// The hint for a record (the first `size` bytes of the input) that does not
// read in `form`, as radioframe gives it: " (this reads as rtl_433's output:
// try --from rtl433)", or empty. Returns its size; wb_hint_text gives it.
EMSCRIPTEN_KEEPALIVE std::size_t wb_hint(std::int32_t form, std::size_t size)
{
    static constexpr rf::Notation NOTATIONS[] = {rf::Notation::bits, rf::Notation::hex,
                                                 rf::Notation::rows, rf::Notation::rtl433};
    hint = {};
    const std::string_view record = input_record(size);
    std::vector<rf::BitRow> scratch(rf::notation_rows_capacity(record));
    if (form >= FORM_BITS && form <= FORM_RTL433 &&
        reserve(hint_bits, rf::parsed_bits_capacity(record.size()))) {
        hint = rf::notation_hint(NOTATIONS[form], record, whole(hint_bits), scratch).text;
    }
    return hint.size();
}

EMSCRIPTEN_KEEPALIVE const char* wb_hint_text() { return hint.data(); }

// Starts reading an input of rtl_433's output.
EMSCRIPTEN_KEEPALIVE void wb_rows_start()
{
    rtl433_reader = rf::Rtl433Reader{};
    rtl433_before.clear();
    rtl433_lines = 0;
}

// The number of the line that wb_rows read last, from 0, for wb_rows_again.
EMSCRIPTEN_KEEPALIVE std::size_t wb_rows_line() { return rtl433_lines - 1; }

// Finds the rows of a line again, as wb_rows found them when it read it as
// line `number` (wb_rows_line) of rtl_433's output.
EMSCRIPTEN_KEEPALIVE std::int32_t wb_rows_again(std::size_t number, std::int32_t form,
                                                std::size_t size)
{
    if (form != FORM_RTL433 || number >= rtl433_lines) {
        return wb_rows(form, size);
    }
    std::size_t kept = rtl433_before.size() - 1;
    while (rtl433_before[kept].line > number) {
        --kept;
    }
    rf::Rtl433Reader reader = rtl433_before[kept].reader;
    read_rtl433(reader, input_record(size));
    return static_cast<std::int32_t>(rows.size());
}

// The number of row `index` on its line, from 1.
EMSCRIPTEN_KEEPALIVE std::size_t wb_row_number(std::size_t index)
{
    return index < rows.size() ? rows[index].row : 0;
}

// Turns row `index` that wb_rows found into bit text, as wb_parse does a
// record. Returns 0, WB_BAD_ROW (with the fault's column in wb_row_column)
// or WB_NO_MEMORY.
EMSCRIPTEN_KEEPALIVE std::int32_t wb_row_parse(std::size_t index)
{
    clear_result();
    bits_size = 0;
    if (index >= rows.size()) {
        return WB_NO_MEMORY;
    }
    if (!reserve(bits, rf::row_bits_capacity(rows[index]))) {
        return WB_NO_MEMORY;
    }
    row_bits = rf::row_to_bit_text(rows[index], whole(bits));
    if (row_bits.error != rf::RowError::none) {
        row_message.resize(rf::row_message_capacity(rows[index]));
        row_message.resize(rf::write_row_message(rows[index], row_bits, row_message));
        return WB_BAD_ROW;
    }
    bits_size = row_bits.size;
    return 0;
}

EMSCRIPTEN_KEEPALIVE std::size_t wb_row_column() { return row_bits.column; }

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

// Finds every frame in the bit text with the frame scanner: a sync word with
// at most `sync_errors` bits wrong, behind at least `preamble_bits` bits of
// preamble. Spaces and tabs in the bit text are dropped first; any other
// character than 0 and 1 is refused. Returns 0, WB_NOT_A_BIT (its column in
// wb_not_a_bit_at) or WB_BAD_SETTINGS.
EMSCRIPTEN_KEEPALIVE std::int32_t wb_scan(std::int32_t preamble_bits, std::int32_t sync_errors)
{
    clear_result();
    found.clear();
    const std::int32_t status = compact_bits();
    if (status != 0) {
        return status;
    }
    if (!rf::scan_start(scanner, {preamble_bits, sync_errors}, rf::BitForm::text)) {
        return WB_BAD_SETTINGS;
    }
    rf::scan_feed(scanner, {reinterpret_cast<const std::uint8_t*>(bits.data), bits_size});
    keep_frames();
    rf::scan_finish(scanner);
    keep_frames();
    return 0;
}

EMSCRIPTEN_KEEPALIVE std::size_t wb_not_a_bit_at() { return not_a_bit_at; }
EMSCRIPTEN_KEEPALIVE std::size_t wb_found_count() { return found.size(); }

// A field (a FoundField) of frame `index` that wb_scan found; a double, so that
// offsets past 2^32 reach the page whole.
EMSCRIPTEN_KEEPALIVE double wb_found(std::size_t index, std::int32_t field)
{
    if (index >= found.size()) {
        return -1;
    }
    const rf::FoundFrame& kept = found[index];
    switch (field) {
        case FOUND_OFFSET:
            return static_cast<double>(kept.offset);
        case FOUND_PREAMBLE_BITS:
            return kept.preamble_bits;
        case FOUND_SYNC_ERRORS:
            return kept.sync_errors;
        case FOUND_BYTES:
            return kept.bytes;
        case FOUND_LENGTH_BYTE:
            return kept.length_byte ? *kept.length_byte : -1;
        case FOUND_CHECK_RECEIVED:
            return kept.check_received ? *kept.check_received : -1;
        case FOUND_CHECK_COMPUTED:
            return kept.check_computed ? *kept.check_computed : -1;
        case FOUND_PAYLOAD_BYTES:
            return static_cast<double>(kept.payload.size());
        case FOUND_VALID:
            return kept.valid ? 1 : 0;
        case FOUND_TRUNCATED:
            return kept.truncated ? 1 : 0;
        default:
            return -1;
    }
}

// Makes frame `index` that wb_scan found the result: its plain frame in hex
// (wb_frame_hex), and with `whole_frame` set also its bytes as received from the
// sync word on (wb_air_hex) and, for a frame received whole, what
// framecodec d prints for it (wb_text): the preamble pattern, the sync
// pattern and the frame's bits from its length byte on, which give the plain
// frame. Returns 0 or WB_NO_MEMORY.
EMSCRIPTEN_KEEPALIVE std::int32_t wb_found_show(std::size_t index, std::int32_t whole_frame)
{
    clear_result();
    if (index >= found.size()) {
        return 0;
    }
    const rf::FoundFrame& shown = found[index];
    const auto size = static_cast<std::size_t>(shown.bytes);
    hex_size = write_hex({shown.frame.data(), size}, hex);
    if (whole_frame == 0) {
        return hex_size == 2 * size ? 0 : WB_NO_MEMORY;
    }
    // From the sync word on, as many whole bytes as the record holds.
    const std::size_t sync_bytes = rf::SYNC_WORD.size();
    const std::string_view received = bit_text().substr(static_cast<std::size_t>(shown.offset));
    const std::size_t on_air = size - static_cast<std::size_t>(rf::PREAMBLE_BYTES);
    const std::size_t air_bytes =
        received.size() / rf::BITS_PER_BYTE < on_air ? received.size() / rf::BITS_PER_BYTE : on_air;
    if (!write_text_hex(received, static_cast<std::int32_t>(air_bytes), air, air_size)) {
        return WB_NO_MEMORY;
    }
    if (shown.truncated) {
        return hex_size == 2 * size ? 0 : WB_NO_MEMORY;
    }
    // The frame's bits as framecodec d takes them.
    const std::size_t body =
        (size - static_cast<std::size_t>(rf::PREAMBLE_BYTES) - sync_bytes) * rf::BITS_PER_BYTE;
    Buffer<char> capture;
    const auto preamble = static_cast<std::size_t>(rf::PREAMBLE_LENGTH);
    const std::size_t capture_size = preamble + rf::SYNC_PATTERN.size() + body;
    Buffer<std::uint8_t> plain;
    Buffer<std::uint8_t> scratch;
    std::int32_t status = WB_NO_MEMORY;
    if (reserve(capture, capture_size) && reserve(plain, rf::frame_capacity(capture_size)) &&
        reserve(scratch, rf::frame_capacity(capture_size))) {
        for (std::size_t at = 0; at < preamble; ++at) {
            capture.data[at] = at % 2 == 0 ? '1' : '0';
        }
        rf::SYNC_PATTERN.copy(capture.data + preamble, rf::SYNC_PATTERN.size());
        received.substr(rf::SYNC_PATTERN.size(), body)
            .copy(capture.data + preamble + rf::SYNC_PATTERN.size(), body);
        decoded = rf::decode_frame({capture.data, capture_size}, whole(plain), whole(scratch));
        if (decoded.preamble_at < 0) {
            status = 0;
        } else if (reserve(text, rf::decoded_text_size(decoded) + 1)) {
            text_size = rf::write_decoded_text(decoded, whole(plain), whole(text));
            status = hex_size == 2 * size ? 0 : WB_NO_MEMORY;
        }
    }
    std::free(capture.data);
    std::free(plain.data);
    std::free(scratch.data);
    return status;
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
EMSCRIPTEN_KEEPALIVE std::int32_t wb_min_input() { return rf::limits::FRAMECODEC_MIN_INPUT; }
EMSCRIPTEN_KEEPALIVE std::int32_t wb_max_input() { return rf::limits::FRAMECODEC_MAX_INPUT; }

}  // extern "C"
