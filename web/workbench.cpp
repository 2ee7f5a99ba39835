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
// wb_format sets the frame format that scan, inspect (the page's decode
// mode under a format other than the default) and build run under, as
// radioframe's --format does; wb_guess_add and wb_guess_run find the format
// of the captures given with the library's format search.
//
// Nothing here converts bits or bytes by itself: every step is a library
// call, or radioframe's own reading of rows, so the page cannot disagree
// with the programs. The buffers grow with
// the input; a step returns WB_NO_MEMORY when the memory cannot grow.
#include <emscripten.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "radioframe/bittext.hpp"
#include "radioframe/chips.hpp"
#include "radioframe/format.hpp"
#include "radioframe/frame.hpp"
#include "radioframe/guess.hpp"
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
// Returned by wb_build for a body that the format's frames cannot hold, and
// by wb_format for a format text that does not read; their messages say why.
constexpr std::int32_t WB_BAD_BODY = 104;
constexpr std::int32_t WB_BAD_FORMAT = 105;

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

// One frame that wb_scan found, with its own copy of the plain frame.
struct Found {
    std::uint64_t offset;
    std::int32_t preamble_bits;
    std::int32_t sync_errors;
    std::int32_t bytes;
    std::int32_t length_byte;
    std::int64_t check_received;  // -1 when not received; up to 32 bits wide
    std::int64_t check_computed;
    std::int32_t payload_bytes;
    bool valid;
    bool truncated;
    std::uint8_t frame[rf::SCAN_MAX_FRAME_BYTES];
};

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
Buffer<Found> found;
std::size_t found_count = 0;
std::size_t not_a_bit_at = 0;  // the column of the character that wb_scan refused

// The format that scan, inspect and build run under (wb_format), and its
// scanner's form when its frames are not the default's.
rf::FrameFormat page_format = rf::DEFAULT_FORMAT;
rf::ScanFormat scan_format;
bool scan_custom = false;
rf::ParsedFormat parsed_format;  // the last text wb_format read, with its message
std::array<char, rf::FORMAT_TEXT_CAPACITY> format_text{};
std::size_t format_text_size = 0;
std::array<char, 160> body_message{};  // why wb_build refused a body
std::size_t body_message_size = 0;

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
    if (status == WB_BAD_BODY) {
        return {body_message.data(), body_message_size};
    }
    if (status == WB_BAD_FORMAT) {
        return parsed_format.error();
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

// Keeps a copy of the frame the scanner reported; false when memory ran out.
bool keep(const rf::ScannedFrame& reported)
{
    if (!grow(found, found_count + 1)) {
        return false;
    }
    Found& kept = found.data[found_count++];
    kept.offset = reported.offset;
    kept.preamble_bits = reported.preamble_bits;
    kept.sync_errors = reported.sync_errors;
    kept.bytes = reported.bytes;
    kept.length_byte = reported.length_byte;
    kept.check_received =
        reported.has_check ? static_cast<std::int64_t>(reported.check_received) : -1;
    kept.check_computed =
        reported.has_check ? static_cast<std::int64_t>(reported.check_computed) : -1;
    kept.payload_bytes = static_cast<std::int32_t>(reported.payload.size());
    kept.valid = reported.valid;
    kept.truncated = reported.truncated;
    const std::size_t size =
        reported.frame.size() < sizeof kept.frame ? reported.frame.size() : sizeof kept.frame;
    std::memcpy(kept.frame, reported.frame.data(), size);
    return true;
}

// Keeps every frame that scan_next reports until it needs more or is done.
bool keep_frames()
{
    rf::ScannedFrame reported;
    while (rf::scan_next(scanner, reported) == rf::ScanStep::frame) {
        if (!keep(reported)) {
            return false;
        }
    }
    return true;
}

// Drops the blanks of the bit text, which group bits and are no bits, by
// the library's one rule for bit text. Returns 0, or WB_NOT_A_BIT with
// not_a_bit_at set to the column of the first byte that is no bit text.
std::int32_t compact_bits()
{
    // The record is one line: its columns count from its start.
    const std::span<std::uint8_t> record(reinterpret_cast<std::uint8_t*>(bits.data), bits_size);
    rf::BitTextReader reader;
    const std::size_t kept = rf::read_bit_text(record, record, reader);
    if (reader.refused) {
        not_a_bit_at = static_cast<std::size_t>(reader.refused_column);
        return WB_NOT_A_BIT;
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

// Under a format other than the default, the bytes received behind the sync
// word of a frame that wb_scan found, as many whole ones as the record holds;
// framecodec d prints nothing for such a frame.
std::int32_t show_format_frame(const Found& shown)
{
    const std::size_t behind = static_cast<std::size_t>(shown.offset) + page_format.sync.bits;
    const std::string_view received =
        behind < bits_size ? bit_text().substr(behind) : std::string_view();
    const auto size = static_cast<std::size_t>(shown.bytes);
    const std::size_t air_bytes = std::min(received.size() / rf::BITS_PER_BYTE, size);
    const bool written =
        write_text_hex(received, static_cast<std::int32_t>(air_bytes), air, air_size);
    return written && hex_size == 2 * size ? 0 : WB_NO_MEMORY;
}

// Keeps why a body was refused, as its message: the parts of `why` joined,
// each number written in decimal.
std::int32_t refuse_body(std::initializer_list<std::string_view> why)
{
    body_message_size = 0;
    for (const std::string_view part : why) {
        const std::size_t room = body_message.size() - body_message_size;
        const std::size_t size = std::min(part.size(), room);
        part.copy(body_message.data() + body_message_size, size);
        body_message_size += size;
    }
    return WB_BAD_BODY;
}

// Builds the frame of `body` (its bytes behind the sync word, without the
// check sequence) under the page's format, as radioframe build --format
// does: the text is exactly the frame's bits, the air its bytes behind the
// sync word in hex, wb_bytes their count.
std::int32_t build_formatted(std::span<const std::uint8_t> body)
{
    const std::size_t size = body.size();
    if (page_format.length == rf::LengthRule::fixed && size != page_format.fixed_bytes) {
        std::array<char, 8> fixed{};
        std::array<char, 24> given{};
        const auto decimal = [](std::span<char> room, std::size_t number) {
            const char* end = std::to_chars(room.data(), room.data() + room.size(), number).ptr;
            return std::string_view(room.data(), static_cast<std::size_t>(end - room.data()));
        };
        return refuse_body({"the format's frames hold ", decimal(fixed, page_format.fixed_bytes),
                            " bytes behind the sync word, not ", decimal(given, size)});
    }
    if (page_format.length != rf::LengthRule::fixed && size == 0) {
        return refuse_body(
            {"the format's frames start with a length byte: give at least one byte"});
    }
    const rf::CompiledFormat& compiled = scan_format.compiled;
    const std::size_t on_air = rf::format_frame_bytes(page_format, size);
    const std::size_t bit_count = rf::format_frame_bits(page_format, size);
    if (!reserve(frame, on_air) || !reserve(work, rf::format_work_capacity(size)) ||
        !reserve(text, bit_count)) {
        return WB_NO_MEMORY;
    }
    const std::size_t sent = rf::encode_format_body(compiled, body, whole(frame), whole(work));
    text_size = rf::write_format_frame_bits(page_format, {frame.data, sent}, whole(text));
    air_size = write_hex({frame.data, sent}, air);
    decoded.bytes = static_cast<std::int32_t>(sent);
    return air_size == 2 * sent ? 0 : WB_NO_MEMORY;
}

// --- the format search ----------------------------------------------------

std::vector<std::string> guess_captures;
rf::GuessWorkspace guess_workspace;
rf::GuessResult guess_result;
std::array<char, rf::FORMAT_TEXT_CAPACITY> guess_text{};

// What wb_guess_value tells of the search's result and of each format found.
enum GuessField : std::int32_t {
    GUESS_STATUS = 0,
    GUESS_CAPTURES = 1,
    GUESS_WITH_SYNC = 2,
    GUESS_FITTING = 3,
    GUESS_COUNT = 4,
    GUESS_MORE = 5,
    GUESS_OPEN = 6,
    GUESS_SYNC_BITS = 7,
    GUESS_PREAMBLE_BITS = 8,
    GUESS_CHECK_WIDTH = 9,
    GUESS_CHECK_POLY = 10,
    GUESS_CHECK_INIT = 11,
    GUESS_CHECK_XOROUT = 12,
    GUESS_CHECK_REFLECTED = 13,
    GUESS_CHECK_FROM = 14,
    GUESS_INIT_SETTLED = 15,
    GUESS_EXPLAINED = 16,
    GUESS_CHECK_NAMED = 17,
    GUESS_LENGTH_AT = 18,
    GUESS_CHECK_OVER_AIR = 19
};

double guessed_value(const rf::GuessedFormat& guessed, std::int32_t field)
{
    switch (field) {
        case GUESS_SYNC_BITS:
            return guessed.sync_bits;
        case GUESS_PREAMBLE_BITS:
            return guessed.preamble_bits;
        case GUESS_CHECK_WIDTH:
            return guessed.check.width;
        case GUESS_CHECK_POLY:
            return guessed.check.poly;
        case GUESS_CHECK_INIT:
            return guessed.check.init;
        case GUESS_CHECK_XOROUT:
            return guessed.check.xorout;
        case GUESS_CHECK_REFLECTED:
            return guessed.check.reflected ? 1 : 0;
        case GUESS_CHECK_FROM:
            return guessed.check_from;
        case GUESS_INIT_SETTLED:
            return guessed.init_settled ? 1 : 0;
        case GUESS_EXPLAINED:
            return guessed.explained;
        case GUESS_CHECK_NAMED:
            return guessed.check_name != nullptr ? 1 : 0;
        case GUESS_LENGTH_AT:
            return guessed.length_at;
        case GUESS_CHECK_OVER_AIR:
            return guessed.check_over_air ? 1 : 0;
        default:
            return -1;
    }
}

// Part 0 (the name), 1 (the text) or 2 (the summary) of named format `index`.
std::string_view named_part(std::size_t index, std::int32_t part)
{
    if (index >= rf::NAMED_FORMAT_COUNT) {
        return {};
    }
    const rf::NamedFormat& named = rf::NAMED_FORMATS[index];
    return part == 0 ? named.name : part == 1 ? named.text : named.summary;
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
// the plain frame becomes the bit text. Under a format other than the
// default, the body is the frame's bytes behind the sync word without the
// check sequence, as radioframe build --format takes it. Returns 0, a
// ParseError, WB_BAD_BODY or WB_NO_MEMORY.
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
    if (parsed.error == rf::ParseError::none && page_format != rf::DEFAULT_FORMAT) {
        status = build_formatted({body.data, parsed.size});
    } else if (parsed.error == rf::ParseError::none) {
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
// character than 0 and 1 is refused. With `as_given` (radioframe inspect
// under a format) the text goes to the scanner as it is, where every
// character but '1' is a zero bit, under the scanner's default settings.
// Returns 0, WB_NOT_A_BIT (its column in
// wb_not_a_bit_at), WB_BAD_SETTINGS or WB_NO_MEMORY.
EMSCRIPTEN_KEEPALIVE std::int32_t wb_scan(std::int32_t preamble_bits, std::int32_t sync_errors,
                                          std::int32_t as_given)
{
    clear_result();
    found_count = 0;
    const std::int32_t status = as_given != 0 ? 0 : compact_bits();
    if (status != 0) {
        return status;
    }
    const rf::ScanSettings settings{as_given != 0 ? rf::SCAN_DEFAULT_PREAMBLE_BITS : preamble_bits,
                                    as_given != 0 ? rf::SCAN_DEFAULT_SYNC_ERRORS : sync_errors,
                                    false, scan_custom ? &scan_format : nullptr};
    if (!rf::scan_start(scanner, settings, rf::BitForm::text)) {
        return WB_BAD_SETTINGS;
    }
    rf::scan_feed(scanner, {reinterpret_cast<const std::uint8_t*>(bits.data), bits_size});
    if (!keep_frames()) {
        return WB_NO_MEMORY;
    }
    rf::scan_finish(scanner);
    return keep_frames() ? 0 : WB_NO_MEMORY;
}

EMSCRIPTEN_KEEPALIVE std::size_t wb_not_a_bit_at() { return not_a_bit_at; }
EMSCRIPTEN_KEEPALIVE std::size_t wb_found_count() { return found_count; }

// A field (a FoundField) of frame `index` that wb_scan found; a double, so that
// offsets past 2^32 reach the page whole.
EMSCRIPTEN_KEEPALIVE double wb_found(std::size_t index, std::int32_t field)
{
    if (index >= found_count) {
        return -1;
    }
    const Found& kept = found.data[index];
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
            return kept.length_byte;
        case FOUND_CHECK_RECEIVED:
            return static_cast<double>(kept.check_received);
        case FOUND_CHECK_COMPUTED:
            return static_cast<double>(kept.check_computed);
        case FOUND_PAYLOAD_BYTES:
            return kept.payload_bytes;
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
    if (index >= found_count) {
        return 0;
    }
    const Found& shown = found.data[index];
    const auto size = static_cast<std::size_t>(shown.bytes);
    hex_size = write_hex({shown.frame, size}, hex);
    if (whole_frame == 0) {
        return hex_size == 2 * size ? 0 : WB_NO_MEMORY;
    }
    if (scan_custom) {
        return show_format_frame(shown);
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

// --- the frame format -----------------------------------------------------

// Reads the format text in the first `size` bytes of the input; a text that
// reads becomes the format of scan, inspect and build. Returns 0, or
// WB_BAD_FORMAT with the library's message (wb_message), the format kept.
EMSCRIPTEN_KEEPALIVE std::int32_t wb_format(std::size_t size)
{
    parsed_format = rf::parse_format(input_record(size));
    if (!parsed_format.ok) {
        return WB_BAD_FORMAT;
    }
    page_format = parsed_format.format;
    rf::scan_format_make(scan_format, page_format);
    // scan and inspect never read the preamble: a format whose frames are
    // otherwise the default's reads them as the default does.
    rf::FrameFormat frames = page_format;
    frames.preamble = rf::DEFAULT_FORMAT.preamble;
    scan_custom = frames != rf::DEFAULT_FORMAT;
    format_text_size = rf::write_format_text(page_format, format_text);
    return 0;
}

// The format's text with every key, as radioframe formats writes it.
EMSCRIPTEN_KEEPALIVE const char* wb_format_text() { return format_text.data(); }
EMSCRIPTEN_KEEPALIVE std::size_t wb_format_text_size() { return format_text_size; }

// What the diagram and the tables need of the format (a FormatField).
enum FormatField : std::int32_t {
    FORMAT_PREAMBLE_BITS = 0,
    FORMAT_SYNC_BITS = 1,
    FORMAT_LENGTH = 2,  // 0 a length byte, 1 one counting the check too, 2 fixed
    FORMAT_FIXED_BYTES = 3,
    FORMAT_WHITENING = 4,  // 0 pn9, 1 pn9-ccitt, 2 none
    FORMAT_CHECK_BYTES = 5,
    FORMAT_CHECK_LOW_FIRST = 6,
    FORMAT_SCRAMBLER = 7,       // 0 the chain, 1 none
    FORMAT_DEFAULT_FRAMES = 8,  // scan and inspect read the default's frames
    FORMAT_DEFAULT = 9,         // build makes the default's frames
    FORMAT_LENGTH_AT = 10,      // bytes in front of the length byte
    FORMAT_CHECK_FROM = 11,     // the first byte the check covers
    FORMAT_CHECK_OVER_AIR = 12  // 1 when the check is over the whitened bytes
};

EMSCRIPTEN_KEEPALIVE std::int32_t wb_format_get(std::int32_t field)
{
    switch (field) {
        case FORMAT_PREAMBLE_BITS:
            return page_format.preamble.bits;
        case FORMAT_SYNC_BITS:
            return page_format.sync.bits;
        case FORMAT_LENGTH:
            return static_cast<std::int32_t>(page_format.length);
        case FORMAT_FIXED_BYTES:
            return page_format.fixed_bytes;
        case FORMAT_WHITENING:
            return static_cast<std::int32_t>(page_format.whitening);
        case FORMAT_CHECK_BYTES:
            return static_cast<std::int32_t>(rf::check_bytes(page_format));
        case FORMAT_CHECK_LOW_FIRST:
            return page_format.check_order == rf::CheckOrder::low_first ? 1 : 0;
        case FORMAT_SCRAMBLER:
            return static_cast<std::int32_t>(page_format.scrambler);
        case FORMAT_DEFAULT_FRAMES:
            return scan_custom ? 0 : 1;
        case FORMAT_DEFAULT:
            return page_format == rf::DEFAULT_FORMAT ? 1 : 0;
        case FORMAT_LENGTH_AT:
            return page_format.length_at;
        case FORMAT_CHECK_FROM:
            return page_format.check_from;
        case FORMAT_CHECK_OVER_AIR:
            return page_format.check_over == rf::CheckOver::air ? 1 : 0;
        default:
            return -1;
    }
}

// The named formats: their number, and each one's name, text and summary
// (part 0, 1 or 2) with its size.
EMSCRIPTEN_KEEPALIVE std::size_t wb_named_count() { return rf::NAMED_FORMAT_COUNT; }

EMSCRIPTEN_KEEPALIVE const char* wb_named(std::size_t index, std::int32_t part)
{
    return named_part(index, part).data();
}
EMSCRIPTEN_KEEPALIVE std::size_t wb_named_size(std::size_t index, std::int32_t part)
{
    return named_part(index, part).size();
}

// --- the format search ----------------------------------------------------

// Starts a new set of captures for the search.
EMSCRIPTEN_KEEPALIVE void wb_guess_start() { guess_captures.clear(); }

// Adds the bit text that wb_parse or wb_row_parse made, spaces and tabs
// dropped, to the captures. Returns 0, WB_NOT_A_BIT (its column in
// wb_not_a_bit_at) or WB_NO_MEMORY.
EMSCRIPTEN_KEEPALIVE std::int32_t wb_guess_add()
{
    const std::int32_t status = compact_bits();
    if (status != 0) {
        return status;
    }
    guess_captures.emplace_back(bit_text());
    return 0;
}

// Runs the format search over the captures added. Returns its GuessStatus.
EMSCRIPTEN_KEEPALIVE std::int32_t wb_guess_run()
{
    const std::vector<std::string_view> views(guess_captures.begin(), guess_captures.end());
    guess_result = rf::guess_format(views, {}, guess_workspace);
    return static_cast<std::int32_t>(guess_result.status);
}

// A field (a GuessField) of the search's result, or of its format `index`
// (0 the answer, then those that explain the captures as well).
EMSCRIPTEN_KEEPALIVE double wb_guess_value(std::size_t index, std::int32_t field)
{
    const rf::GuessResult& r = guess_result;
    switch (field) {
        case GUESS_STATUS:
            return static_cast<double>(r.status);
        case GUESS_CAPTURES:
            return r.captures;
        case GUESS_WITH_SYNC:
            return r.with_sync;
        case GUESS_FITTING:
            return r.fitting;
        case GUESS_COUNT:
            return r.count;
        case GUESS_MORE:
            return r.more ? 1 : 0;
        case GUESS_OPEN:
            return r.open;
        default:
            return index < r.count ? guessed_value(r.formats[index], field) : -1;
    }
}

// Writes format `index` of the search as --format text (wb_guess_text).
// Returns its size.
EMSCRIPTEN_KEEPALIVE std::size_t wb_guess_format(std::size_t index)
{
    if (index >= guess_result.count) {
        return 0;
    }
    return rf::write_format_text(rf::guess_frame_format(guess_result.formats[index]), guess_text);
}
EMSCRIPTEN_KEEPALIVE const char* wb_guess_text() { return guess_text.data(); }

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
