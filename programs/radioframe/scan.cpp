#include "scan.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <span>
#include <string>

#include "inspect.hpp"
#include "radioframe/bittext.hpp"
#include "rows.hpp"

namespace rf = radioframe;

namespace cli {
namespace {

// Room for a place's line and row numbers, so that rows line up while they stay short.
constexpr std::size_t LINE_DIGITS = 4;
constexpr std::size_t ROW_DIGITS = 2;
// Room for an offset, and for the longest verdict.
constexpr std::size_t OFFSET_DIGITS = 8;
constexpr std::size_t VERDICT_WIDTH = 9;

// Writes `text`, then spaces up to `width` characters.
void write_padded(Sink& out, std::string_view text, std::size_t width)
{
    sink_write(out, text);
    for (std::size_t i = text.size(); i < width; ++i) {
        sink_put(out, ' ');
    }
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Whether `text` is a number as JSON writes one.
bool is_json_number(std::string_view text)
{
    std::size_t i = text.substr(0, 1) == "-" ? 1 : 0;
    const auto digits = [&] {
        const std::size_t from = i;
        while (i < text.size() && is_digit(text[i])) {
            ++i;
        }
        return i > from;
    };
    if (i < text.size() && text[i] == '0') {
        ++i;
    } else if (!digits()) {
        return false;
    }
    if (i < text.size() && text[i] == '.') {
        ++i;
        if (!digits()) {
            return false;
        }
    }
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
            ++i;
        }
        if (!digits()) {
            return false;
        }
    }
    return i == text.size();
}

bool is_hex_digit(char c)
{
    return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// A string's content as rtl_433 wrote it, as a JSON string: its escapes
// kept where they are JSON's, everything else escaped.
void write_json_content(Sink& out, std::string_view text)
{
    static constexpr std::string_view HEX = "0123456789abcdef";
    sink_put(out, '"');
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        const auto byte = static_cast<unsigned char>(c);
        if (c == '\\' && i + 1 < text.size()) {
            const char next = text[i + 1];
            const bool unicode = next == 'u' && i + 5 < text.size() && is_hex_digit(text[i + 2]) &&
                                 is_hex_digit(text[i + 3]) && is_hex_digit(text[i + 4]) &&
                                 is_hex_digit(text[i + 5]);
            if (unicode || std::string_view("\"\\/bfnrt").find(next) != std::string_view::npos) {
                sink_put(out, c);
                sink_put(out, next);
                ++i;
                continue;
            }
        }
        if (c == '"' || c == '\\') {
            sink_put(out, '\\');
            sink_put(out, c);
        } else if (byte < 0x20 || byte == 0x7F) {
            sink_write(out, "\\u00");
            sink_put(out, HEX[byte >> 4]);
            sink_put(out, HEX[byte & 15]);
        } else {
            sink_put(out, c);
        }
    }
    sink_put(out, '"');
}

// rtl_433's time and levels, in a row: "  time @0.5s  rssi -4.4", control
// characters shown as '?'.
void write_levels_text(Sink& out, const RecordPlace& place)
{
    if (place.levels == nullptr) {
        return;
    }
    for (std::size_t i = 0; i < rf::RTL433_LEVELS; ++i) {
        const rf::Rtl433Value& value = (*place.levels)[i];
        if (!value.present) {
            continue;
        }
        sink_write(out, "  ");
        sink_write(out, rf::rtl433_level_name(static_cast<rf::Rtl433Level>(i)));
        sink_put(out, ' ');
        for (const char c : value.text) {
            const auto byte = static_cast<unsigned char>(c);
            sink_put(out, byte < 0x20 || byte == 0x7F ? '?' : c);
        }
    }
}

// rtl_433's time and levels, as members of an object under rtl_433's names.
void write_levels_json(Sink& out, const RecordPlace& place)
{
    if (place.levels == nullptr) {
        return;
    }
    for (std::size_t i = 0; i < rf::RTL433_LEVELS; ++i) {
        const rf::Rtl433Value& value = (*place.levels)[i];
        if (!value.present) {
            continue;
        }
        sink_write(out, ",\"");
        sink_write(out, rf::rtl433_level_name(static_cast<rf::Rtl433Level>(i)));
        sink_write(out, "\":");
        if (!value.quoted && is_json_number(value.text)) {
            sink_write(out, value.text);
        } else {
            write_json_content(out, value.text);
        }
    }
}

void write_row(const Options& options, const RecordPlace& place, const rf::ScannedFrame& frame,
               Sink& out)
{
    // FILE:LINE(:ROW), padded as a whole; nothing is written out within a record.
    const std::size_t before = out.used;
    std::size_t width = place.file.size();
    sink_write(out, place.file);
    if (place.line > 0) {
        sink_put(out, ':');
        sink_write_number(out, place.line);
        width += 1 + LINE_DIGITS;
    }
    if (place.row > 0) {
        sink_put(out, ':');
        sink_write_number(out, place.row);
        width += 1 + ROW_DIGITS;
    }
    write_padded(out, "", width - std::min(width, out.used - before));
    sink_write(out, "  at ");
    sink_write_number(out, frame.offset, OFFSET_DIGITS, true);
    sink_write(out, "  preamble ");
    sink_write_number(out, static_cast<std::uint64_t>(frame.preamble_bits), 2, true);
    sink_write(out, "  sync errors ");
    sink_write_number(out, static_cast<std::uint64_t>(frame.sync_errors));
    sink_write(out, "  ");
    sink_write_number(out, static_cast<std::uint64_t>(frame.bytes), 3);
    sink_write(out, " bytes  length ");
    if (frame.length_byte >= 0) {
        const auto length = static_cast<std::uint8_t>(frame.length_byte);
        sink_write_hex(out, std::span(&length, 1));
    } else {
        sink_write(out, "--");
    }
    sink_write(out, "  check ");
    const std::size_t check = check_width(options);
    if (frame.has_check) {
        write_check_value(out, frame.check_received, check);
        sink_write(out, " computed ");
        write_check_value(out, frame.check_computed, check);
    } else {
        const std::string_view dashes = "--------";
        const std::string_view none = check == 0 ? "-" : dashes.substr(0, 2 * check);
        sink_write(out, none);
        sink_write(out, " computed ");
        sink_write(out, none);
    }
    sink_write(out, "  ");
    const std::string_view verdict = frame.truncated ? "truncated" : frame.valid ? "ok" : "BAD";
    sink_write_coloured(out, options.colour,
                        frame.truncated ? YELLOW
                        : frame.valid   ? GREEN
                                        : RED,
                        verdict);
    write_padded(out, "", VERDICT_WIDTH - verdict.size());
    sink_write(out, "  payload ");
    if (frame.payload.empty()) {
        sink_write(out, "-");
    }
    sink_write_hex(out, frame.payload);
    write_levels_text(out, place);
}

void write_object(const Options& options, const RecordPlace& place, const rf::ScannedFrame& frame,
                  Sink& out)
{
    sink_write(out, "{\"file\":");
    sink_write(out, place.file_json);
    sink_write(out, ",\"line\":");
    if (place.line > 0) {
        sink_write_number(out, place.line);
    } else {
        sink_write(out, "null");
    }
    if (place.row > 0) {
        sink_write(out, ",\"row\":");
        sink_write_number(out, place.row);
    }
    sink_write(out, ",\"offset\":");
    sink_write_number(out, frame.offset);
    sink_write(out, ",\"preamble_bits\":");
    sink_write_number(out, static_cast<std::uint64_t>(frame.preamble_bits));
    sink_write(out, ",\"sync_errors\":");
    sink_write_number(out, static_cast<std::uint64_t>(frame.sync_errors));
    sink_write(out, ",\"bytes\":");
    sink_write_number(out, static_cast<std::uint64_t>(frame.bytes));
    sink_write(out, ",\"length_byte\":");
    if (frame.length_byte >= 0) {
        sink_write_number(out, static_cast<std::uint64_t>(frame.length_byte));
    } else {
        sink_write(out, "null");
    }
    sink_write(out, ",\"payload\":\"");
    sink_write_hex(out, frame.payload);
    if (frame.has_check) {
        sink_write(out, "\",\"check_received\":\"");
        write_check_value(out, frame.check_received, check_width(options));
        sink_write(out, "\",\"check_computed\":\"");
        write_check_value(out, frame.check_computed, check_width(options));
        sink_write(out, "\"");
    } else {
        sink_write(out, "\",\"check_received\":null,\"check_computed\":null");
    }
    sink_write(out, frame.valid ? ",\"valid\":true" : ",\"valid\":false");
    sink_write(out, frame.truncated ? ",\"truncated\":true" : ",\"truncated\":false");
    sink_write(out, ",\"frame\":\"");
    sink_write_hex(out, frame.frame);
    sink_write(out, "\"");
    write_levels_json(out, place);
    sink_write(out, "}");
}

bool is_blank(char c) { return c == ' ' || c == '\t'; }

}  // namespace

rf::ScanSettings scan_settings(const Options& options)
{
    rf::ScanSettings settings;
    settings.preamble_bits = options.preamble_bits;
    settings.sync_errors = options.sync_errors;
    settings.after_sync = options.after_sync;
    settings.format = options.scan_format.get();
    return settings;
}

std::size_t check_width(const Options& options)
{
    return options.scan_format ? rf::check_bytes(options.scan_format->compiled.format)
                               : static_cast<std::size_t>(rf::CHECK_SEQUENCE_BYTES);
}

void write_check_value(Sink& out, std::uint32_t value, std::size_t bytes)
{
    if (bytes == 2) {
        sink_write_check(out, static_cast<std::uint16_t>(value));
        return;
    }
    std::array<std::uint8_t, 4> high_first{};
    for (std::size_t i = 0; i < bytes; ++i) {
        high_first[i] = static_cast<std::uint8_t>(value >> (8 * (bytes - 1 - i)));
    }
    sink_write_hex(out, std::span(high_first).first(bytes));
}

void write_scanned_frame(const Options& options, const RecordPlace& place,
                         const rf::ScannedFrame& frame, Sink& out, Tally& tally)
{
    if (options.json) {
        write_object(options, place, frame, out);
    } else {
        write_row(options, place, frame, out);
    }
    sink_put(out, '\n');
    if (frame.truncated) {
        ++tally.truncated;
    } else if (frame.valid) {
        ++tally.ok;
    } else {
        ++tally.bad;
    }
}

void scan_record(const Options& options, std::string_view bits, const RecordPlace& place, Sink& out,
                 Verdict& verdict)
{
    // One pass over bit text: the first character that is no bit and no
    // blank makes the record malformed; with no blank, it is one piece.
    bool blanks = false;
    if (options.from == Source::bits) {
        // The runs of bits are passed over many characters a step.
        for (std::size_t i = rf::bit_text_run(bits); i < bits.size();
             i += 1 + rf::bit_text_run(bits.substr(i + 1))) {
            const char c = bits[i];
            if (is_blank(c)) {
                blanks = true;
                continue;
            }
            std::string text = "not a bit ";
            text += quoted(c);
            text += notation_hint(options.from, bits);
            verdict = malformed_record(options, place, colon_number(i + 1), text, out);
            return;
        }
    } else {
        blanks = bits.find_first_of(" \t") != std::string_view::npos;
    }
    Tally& tally = verdict.tally;
    const std::uint64_t frames_before = tally.ok + tally.bad + tally.truncated;
    ++tally.records;
    rf::FrameScanner scanner;
    rf::scan_start(scanner, scan_settings(options), rf::BitForm::text);
    rf::ScannedFrame frame;
    const auto report_frames = [&] {
        for (;;) {
            const rf::ScanStep step = rf::scan_next(scanner, frame);
            if (step != rf::ScanStep::frame) {
                return;
            }
            write_scanned_frame(options, place, frame, out, tally);
        }
    };
    // The runs of bits between blanks, each a piece of its own.
    const auto* const data = reinterpret_cast<const std::uint8_t*>(bits.data());
    if (!blanks) {
        rf::scan_feed(scanner, std::span(data, bits.size()));
        report_frames();
    }
    for (std::size_t at = 0; blanks && at < bits.size();) {
        if (is_blank(bits[at])) {
            ++at;
            continue;
        }
        std::size_t end = at;
        while (end < bits.size() && !is_blank(bits[end])) {
            ++end;
        }
        rf::scan_feed(scanner, std::span(data + at, end - at));
        report_frames();
        at = end;
    }
    rf::scan_finish(scanner);
    report_frames();
    tally.turned_away += rf::scan_turned_away(scanner);
    if (tally.ok + tally.bad + tally.truncated == frames_before) {
        ++tally.without_frame;
    }
}

}  // namespace cli
