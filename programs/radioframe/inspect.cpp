#include "inspect.hpp"

#include <algorithm>
#include <array>
#include <cstdio>
#include <span>
#include <string>

#include "radioframe/frame.hpp"
#include "rows.hpp"

namespace rf = radioframe;

namespace cli {
namespace {

std::string check_hex(std::uint16_t value)
{
    std::array<char, 5> text{};
    std::snprintf(text.data(), text.size(), "%04x", static_cast<unsigned>(value));
    return text.data();
}

// The colours of inspect's rows on a terminal.
constexpr std::string_view GREEN = "\x1b[32m";
constexpr std::string_view RED = "\x1b[1;31m";
constexpr std::string_view YELLOW = "\x1b[33m";
constexpr std::string_view PLAIN = "\x1b[0m";

void write_coloured(Sink& out, bool colour, std::string_view colour_code, std::string_view text)
{
    if (colour) {
        sink_write(out, colour_code);
    }
    sink_write(out, text);
    if (colour) {
        sink_write(out, PLAIN);
    }
}

// Room for a place's line and row numbers, so that rows line up while they stay short.
constexpr std::size_t LINE_DIGITS = 4;
constexpr std::size_t ROW_DIGITS = 2;
// Room for where the preamble starts and for the frame's size.
constexpr int AT_DIGITS = 5;
constexpr int BYTES_DIGITS = 4;

// The start of a JSON object: the record's file, line and row.
void write_place(Sink& out, const RecordPlace& place)
{
    sink_write(out, "{\"file\":");
    sink_write(out, place.file_json);
    sink_write(out, ",\"line\":");
    sink_write(out, std::to_string(place.line));
    if (place.row > 0) {
        sink_write(out, ",\"row\":");
        sink_write(out, std::to_string(place.row));
    }
}

// The start of a row: FILE:LINE (and :ROW), padded, and a gap.
void write_row_place(Sink& out, const RecordPlace& place)
{
    std::string where(place.file);
    where += colon_number(place.line);
    std::size_t width = place.file.size() + 1 + LINE_DIGITS;
    if (place.row > 0) {
        where += colon_number(place.row);
        width += 1 + ROW_DIGITS;
    }
    where.resize(std::max(where.size(), width), ' ');
    sink_write(out, where);
    sink_write(out, "  ");
}

}  // namespace

// The row or object of a record without a frame: no sync pattern, or malformed.
void inspect_no_frame(const Options& options, const RecordPlace& place, std::string_view message,
                      Sink& out)
{
    if (options.json) {
        write_place(out, place);
        sink_write(out, ",\"preamble_at\":null,\"valid\":false,\"error\":");
        sink_write(out, json_string(message));
        sink_write(out, "}");
    } else {
        write_row_place(out, place);
        write_coloured(out, options.colour, YELLOW, message);
    }
}

Outcome inspect_record(const Options& options, std::string_view bits, const RecordPlace& place,
                       Workspace& workspace, Sink& out)
{
    const std::size_t capacity = rf::frame_capacity(bits.size());
    const std::span<std::uint8_t> plain = grown(workspace.frame, capacity);
    const rf::DecodedFrame frame = rf::decode_frame(bits, plain, grown(workspace.work, capacity));
    if (frame.preamble_at < 0) {
        std::string message = "no sync pattern";
        if (options.from == Source::bits) {
            message += notation_hint(options.from, bits);
        }
        inspect_no_frame(options, place, message, out);
        return Outcome::no_sync;
    }
    const auto n = static_cast<std::size_t>(frame.bytes);
    const std::span<const std::uint8_t> bytes = plain.first(n);
    const std::span<const std::uint8_t> payload = rf::payload_region(bytes, frame.bytes);
    // A frame of 8 bytes has no length byte.
    const bool has_length = n > static_cast<std::size_t>(rf::LENGTH_BYTE);

    if (options.json) {
        write_place(out, place);
        sink_write(out, ",\"preamble_at\":");
        sink_write(out, std::to_string(frame.preamble_at));
        sink_write(out, ",\"bytes\":");
        sink_write(out, std::to_string(n));
        sink_write(out, ",\"length_byte\":");
        sink_write(out, has_length ? std::to_string(bytes[rf::LENGTH_BYTE]) : "null");
        sink_write(out, ",\"payload\":\"");
        sink_write_hex(out, payload);
        sink_write(out, "\",\"check_received\":\"");
        sink_write(out, check_hex(frame.check_received));
        sink_write(out, "\",\"check_computed\":\"");
        sink_write(out, check_hex(frame.check_computed));
        sink_write(out, frame.valid ? "\",\"valid\":true" : "\",\"valid\":false");
        sink_write(out, ",\"frame\":\"");
        sink_write_hex(out, bytes);
        sink_write(out, "\"}");
    } else {
        write_row_place(out, place);
        std::array<char, 64> numbers{};
        std::snprintf(numbers.data(), numbers.size(), "at %-*d  %*zu bytes  length ", AT_DIGITS,
                      static_cast<int>(frame.preamble_at), BYTES_DIGITS, n);
        sink_write(out, numbers.data());
        if (has_length) {
            sink_write_hex(out, bytes.subspan(rf::LENGTH_BYTE, 1));
        } else {
            sink_write(out, "--");
        }
        sink_write(out, "  check ");
        sink_write(out, check_hex(frame.check_received));
        sink_write(out, " computed ");
        sink_write(out, check_hex(frame.check_computed));
        sink_write(out, "  ");
        write_coloured(out, options.colour, frame.valid ? GREEN : RED, frame.valid ? "ok" : "BAD");
        sink_write(out, frame.valid ? "   payload " : "  payload ");
        if (payload.empty()) {
            sink_write(out, "-");
        }
        sink_write_hex(out, payload);
    }
    return frame.valid ? Outcome::converted : Outcome::bad_check;
}

std::string json_string(std::string_view text)
{
    std::string json = "\"";
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c == '"' || c == '\\') {
            json += '\\';
            json += static_cast<char>(c);
            ++i;
        } else if (c < 0x20 || c == 0x7F) {
            std::array<char, 7> escape{};
            std::snprintf(escape.data(), escape.size(), "\\u%04x", static_cast<unsigned>(c));
            json += escape.data();
            ++i;
        } else if (c < 0x80) {
            json += static_cast<char>(c);
            ++i;
        } else {
            // A UTF-8 sequence: its lead byte tells its length and the least
            // value it may encode (shorter forms are not UTF-8).
            const std::size_t length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 0;
            bool valid =
                length > 0 && c <= 0xF4 && c != 0xC0 && c != 0xC1 && i + length <= text.size();
            std::uint32_t value = length == 4 ? c & 0x07U : length == 3 ? c & 0x0FU : c & 0x1FU;
            for (std::size_t k = 1; valid && k < length; ++k) {
                const auto next = static_cast<unsigned char>(text[i + k]);
                valid = (next & 0xC0U) == 0x80U;
                value = (value << 6U) | (next & 0x3FU);
            }
            const std::uint32_t least = length == 4 ? 0x10000 : length == 3 ? 0x800 : 0x80;
            valid =
                valid && value >= least && value <= 0x10FFFF && (value < 0xD800 || value > 0xDFFF);
            if (valid) {
                json.append(text.substr(i, length));
                i += length;
            } else {
                json += "\\ufffd";
                ++i;
            }
        }
    }
    json += '"';
    return json;
}

}  // namespace cli
