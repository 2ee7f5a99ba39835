#include "convert.hpp"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <span>

#include "radioframe/bittext.hpp"
#include "radioframe/chips.hpp"
#include "radioframe/frame.hpp"
#include "radioframe/hextext.hpp"
#include "radioframe/limits.hpp"
#include "radioframe/linecode.hpp"
#include "radioframe/scramble.hpp"

namespace rf = radioframe;

namespace cli {
namespace {

// The lengths a program accepts as its argument; 0 to SIZE_MAX for those that check none.
struct Accepted {
    std::size_t shortest;
    std::size_t longest;
};

constexpr Accepted ANY_LENGTH = {0, SIZE_MAX};

Accepted accepted_lengths(Command command)
{
    switch (command) {
        case Command::decode:
        case Command::encode:
            return {rf::FRAMECODEC_MIN_INPUT, rf::FRAMECODEC_MAX_INPUT};
        case Command::descramble:
        case Command::scramble:
            return {rf::SCRAMBLECODEC_MIN_INPUT, rf::SCRAMBLECODEC_MAX_INPUT};
        default:
            return ANY_LENGTH;
    }
}

Verdict verdict(Outcome outcome, std::string message = {}) { return {outcome, std::move(message)}; }

template <typename T>
std::span<T> grown(std::vector<T>& buffer, std::size_t size)
{
    if (buffer.size() < size) {
        buffer.resize(size);
    }
    return std::span<T>(buffer).first(size);
}

// The bit text that `record` stands for, written as --from says, or a malformed verdict.
bool record_bits(Source from, std::string_view record, Workspace& workspace, std::string_view& bits,
                 Verdict& failed)
{
    if (from == Source::bits) {
        const void* const nul = std::memchr(record.data(), '\0', record.size());
        if (nul != nullptr) {
            const auto at = static_cast<const char*>(nul) - record.data();
            failed = verdict(Outcome::refused, "NUL byte at character " + std::to_string(at + 1) +
                                                   ", which no argument can hold");
            return false;
        }
        bits = record;
        return true;
    }
    const std::span<char> text = grown(workspace.bits, rf::parsed_bits_capacity(record.size()));
    const rf::ParsedBits parsed =
        from == Source::hex ? rf::hex_to_bits(record, text) : rf::row_to_bits(record, text);
    if (parsed.error != rf::ParseError::none) {
        failed = verdict(Outcome::malformed, std::string(rf::parse_error_message(parsed.error)));
        return false;
    }
    bits = std::string_view(text.data(), parsed.size);
    return true;
}

void write_hex(Sink& out, std::span<const std::uint8_t> bytes)
{
    const std::span<char> space = sink_space(out, 2 * bytes.size());
    rf::bytes_to_hex(bytes, space);
    sink_commit(out, 2 * bytes.size());
}

Outcome decode(const Options& options, std::string_view bits, Workspace& workspace, Sink& out)
{
    const std::size_t capacity = rf::frame_capacity(bits.size());
    const std::span<std::uint8_t> plain = grown(workspace.frame, capacity);
    const rf::DecodedFrame frame = rf::decode_frame(bits, plain, grown(workspace.work, capacity));
    if (frame.preamble_at < 0) {
        return Outcome::no_sync;
    }
    if (options.to == Target::hex) {
        write_hex(out, plain.first(static_cast<std::size_t>(frame.bytes)));
    } else {
        const std::span<char> text = sink_space(out, rf::decoded_text_size(frame) + 1);
        sink_commit(out, rf::write_decoded_text(frame, plain, text));
    }
    return Outcome::converted;
}

// Encodes the plain frame in `bits`; shared by encode and build.
Outcome encode(const Options& options, std::string_view bits, Workspace& workspace, Sink& out)
{
    const std::size_t capacity = rf::frame_capacity(bits.size());
    const std::span<std::uint8_t> on_air = grown(workspace.frame, capacity);
    const rf::EncodedFrame frame = rf::encode_frame(bits, on_air, grown(workspace.work, capacity));
    if (frame.preamble_at < 0) {
        return Outcome::no_sync;
    }
    if (options.to == Target::hex) {
        write_hex(out, on_air.first(static_cast<std::size_t>(frame.bytes)));
    } else {
        const std::span<char> text = sink_space(out, rf::encoded_text_size(frame) + 1);
        sink_commit(out, rf::write_encoded_text(frame, on_air, text));
    }
    return Outcome::converted;
}

// scramblecodec: the payload (de)scrambled and the check sequence zeroed,
// over frame buffers that start zero-filled as the program's do.
void scramble(bool descrambling, std::string_view bits, Sink& out)
{
    std::array<std::uint8_t, rf::SCRAMBLECODEC_FRAME_CAPACITY> raw{};
    std::array<std::uint8_t, rf::SCRAMBLECODEC_FRAME_CAPACITY> plain{};
    auto& source = descrambling ? raw : plain;
    auto& target = descrambling ? plain : raw;
    const std::int32_t n = rf::bitstring_to_bytes(bits, source);
    target = source;
    if (descrambling) {
        rf::descramble_payload(raw, plain, n);
    } else {
        rf::scramble_payload(plain, raw, n);
    }
    target[static_cast<std::size_t>(n - 1)] = 0;
    if (n >= 2) {
        target[static_cast<std::size_t>(n - 2)] = 0;
    }
    const auto size = static_cast<std::size_t>(n) * rf::BITS_PER_BYTE;
    rf::bytes_to_bitstring(target, n, sink_space(out, size + 1));
    sink_commit(out, size);
}

void convert_line_code(Command command, std::string_view bits, Sink& out)
{
    switch (command) {
        case Command::unstuff:
            sink_commit(out, rf::remove_sync_bits(bits, 0, sink_space(out, bits.size())));
            break;
        case Command::stuff:
            sink_commit(out,
                        rf::insert_sync_bits(bits, 0, true,
                                             sink_space(out, rf::stuffed_capacity(bits.size()))));
            break;
        case Command::expand:
            sink_commit(
                out, rf::expand_chips(bits, sink_space(out, rf::expanded_capacity(bits.size()))));
            break;
        default: {
            rf::ChipRun run;
            sink_commit(out, rf::collapse_chips(
                                 bits, run, sink_space(out, rf::collapsed_capacity(bits.size()))));
            break;
        }
    }
}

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

// The start of a JSON object: the record's file and line.
void write_place(Sink& out, const RecordPlace& place)
{
    sink_write(out, "{\"file\":");
    sink_write(out, place.file_json);
    sink_write(out, ",\"line\":");
    sink_write(out, std::to_string(place.line));
}

// The start of a row: FILE:LINE and a gap.
void write_row_place(Sink& out, const RecordPlace& place)
{
    sink_write(out, place.file);
    sink_put(out, ':');
    sink_write(out, std::to_string(place.line));
    sink_write(out, "  ");
}

// The row or object of a record without a frame: no sync pattern, or malformed.
void write_no_frame(const Options& options, const RecordPlace& place, std::string_view message,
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

Outcome inspect(const Options& options, std::string_view bits, const RecordPlace& place,
                Workspace& workspace, Sink& out)
{
    const std::size_t capacity = rf::frame_capacity(bits.size());
    const std::span<std::uint8_t> plain = grown(workspace.frame, capacity);
    const rf::DecodedFrame frame = rf::decode_frame(bits, plain, grown(workspace.work, capacity));
    if (frame.preamble_at < 0) {
        write_no_frame(options, place, "no sync pattern", out);
        return Outcome::no_sync;
    }
    const auto n = static_cast<std::size_t>(frame.bytes);
    const std::span<const std::uint8_t> bytes = plain.first(n);
    // The payload is bytes 9 to n-3; a frame of 8 bytes has no length byte.
    const std::size_t payload_from = rf::LENGTH_BYTE + 1;
    const std::size_t payload_size = n > payload_from + rf::CHECK_SEQUENCE_BYTES
                                         ? n - payload_from - rf::CHECK_SEQUENCE_BYTES
                                         : 0;
    const std::span<const std::uint8_t> payload =
        payload_size > 0 ? bytes.subspan(payload_from, payload_size) : bytes.first(0);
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
        write_hex(out, payload);
        sink_write(out, "\",\"check_received\":\"");
        sink_write(out, check_hex(frame.check_received));
        sink_write(out, "\",\"check_computed\":\"");
        sink_write(out, check_hex(frame.check_computed));
        sink_write(out, frame.valid ? "\",\"valid\":true" : "\",\"valid\":false");
        sink_write(out, ",\"frame\":\"");
        write_hex(out, bytes);
        sink_write(out, "\"}");
    } else {
        write_row_place(out, place);
        sink_write(out, "at ");
        sink_write(out, std::to_string(frame.preamble_at));
        sink_write(out, "  ");
        sink_write(out, std::to_string(n));
        sink_write(out, " bytes  length ");
        if (has_length) {
            write_hex(out, bytes.subspan(rf::LENGTH_BYTE, 1));
        } else {
            sink_write(out, "-");
        }
        sink_write(out, "  payload ");
        if (payload.empty()) {
            sink_write(out, "-");
        }
        write_hex(out, payload);
        sink_write(out, "  check ");
        sink_write(out, check_hex(frame.check_received));
        sink_write(out, " computed ");
        sink_write(out, check_hex(frame.check_computed));
        sink_write(out, "  ");
        write_coloured(out, options.colour, frame.valid ? GREEN : RED, frame.valid ? "ok" : "BAD");
    }
    return frame.valid ? Outcome::converted : Outcome::bad_check;
}

// build: the plain frame around the body in hex, encoded.
Verdict build(const Options& options, std::string_view record, Workspace& workspace, Sink& out)
{
    std::vector<std::uint8_t> body(record.size() / 2);
    const rf::ParsedBytes parsed = rf::hex_to_bytes(record, body);
    if (parsed.error != rf::ParseError::none) {
        return verdict(Outcome::malformed, std::string(rf::parse_error_message(parsed.error)));
    }
    std::vector<std::uint8_t> frame(rf::built_frame_size(parsed.size));
    const std::size_t n = rf::build_plain_frame(std::span(body).first(parsed.size), frame);
    std::vector<char> text(rf::BITS_PER_BYTE * n + 1);
    rf::bytes_to_bitstring(frame, static_cast<std::int32_t>(n), text);
    encode(options, std::string_view(text.data(), text.size() - 1), workspace, out);
    return verdict(Outcome::converted);
}

}  // namespace

Verdict convert_record(const Options& options, std::string_view record, const RecordPlace& place,
                       Workspace& workspace, Sink& out)
{
    Verdict result;
    if (options.command == Command::build) {
        result = build(options, record, workspace, out);
        sink_put(out, '\n');
        return result;
    }

    std::string_view bits;
    if (!record_bits(options.from, record, workspace, bits, result)) {
        if (options.command == Command::inspect) {
            write_no_frame(options, place, result.message, out);
        }
        sink_put(out, '\n');
        return result;
    }
    const Accepted accepted = accepted_lengths(options.command);
    if (bits.size() < accepted.shortest || bits.size() > accepted.longest) {
        sink_put(out, '\n');
        return verdict(Outcome::refused, std::to_string(bits.size()) + " characters; " +
                                             std::string(command_name(options.command)) +
                                             " takes " + std::to_string(accepted.shortest) +
                                             " to " + std::to_string(accepted.longest));
    }

    switch (options.command) {
        case Command::decode:
            result.outcome = decode(options, bits, workspace, out);
            break;
        case Command::encode:
            result.outcome = encode(options, bits, workspace, out);
            break;
        case Command::descramble:
        case Command::scramble:
            scramble(options.command == Command::descramble, bits, out);
            break;
        case Command::inspect:
            result.outcome = inspect(options, bits, place, workspace, out);
            break;
        default:
            convert_line_code(options.command, bits, out);
            break;
    }
    sink_put(out, '\n');
    return result;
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
