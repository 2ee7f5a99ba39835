#include "scan.hpp"

#include <array>
#include <cstdio>
#include <span>
#include <string>

#include "inspect.hpp"
#include "rows.hpp"

namespace rf = radioframe;

namespace cli {
namespace {

// The colours of the verdicts on a terminal.
constexpr std::string_view GREEN = "\x1b[32m";
constexpr std::string_view RED = "\x1b[1;31m";
constexpr std::string_view YELLOW = "\x1b[33m";
constexpr std::string_view PLAIN = "\x1b[0m";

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

std::string check_hex(std::uint16_t value)
{
    std::array<char, 5> text{};
    std::snprintf(text.data(), text.size(), "%04x", static_cast<unsigned>(value));
    return text.data();
}

void write_row(const Options& options, const RecordPlace& place, const rf::ScannedFrame& frame,
               Sink& out)
{
    std::string where(place.file);
    std::size_t width = place.file.size();
    if (place.line > 0) {
        where += colon_number(place.line);
        width += 1 + LINE_DIGITS;
    }
    if (place.row > 0) {
        where += colon_number(place.row);
        width += 1 + ROW_DIGITS;
    }
    write_padded(out, where, width);
    sink_write(out, "  at ");
    write_padded(out, std::to_string(frame.offset), OFFSET_DIGITS);
    sink_write(out, "  preamble ");
    write_padded(out, std::to_string(frame.preamble_bits), 2);
    sink_write(out, "  sync errors ");
    sink_write(out, std::to_string(frame.sync_errors));
    std::array<char, 16> bytes{};
    std::snprintf(bytes.data(), bytes.size(), "  %3d bytes", static_cast<int>(frame.bytes));
    sink_write(out, bytes.data());
    sink_write(out, "  length ");
    if (frame.length_byte >= 0) {
        const auto length = static_cast<std::uint8_t>(frame.length_byte);
        sink_write_hex(out, std::span(&length, 1));
    } else {
        sink_write(out, "--");
    }
    sink_write(out, "  check ");
    sink_write(out, frame.has_check ? check_hex(frame.check_received) : "----");
    sink_write(out, " computed ");
    sink_write(out, frame.has_check ? check_hex(frame.check_computed) : "----");
    sink_write(out, "  ");
    const std::string_view verdict = frame.truncated ? "truncated" : frame.valid ? "ok" : "BAD";
    if (options.colour) {
        sink_write(out, frame.truncated ? YELLOW : frame.valid ? GREEN : RED);
        sink_write(out, verdict);
        sink_write(out, PLAIN);
        write_padded(out, "", VERDICT_WIDTH - verdict.size());
    } else {
        write_padded(out, verdict, VERDICT_WIDTH);
    }
    sink_write(out, "  payload ");
    if (frame.payload.empty()) {
        sink_write(out, "-");
    }
    sink_write_hex(out, frame.payload);
}

void write_object(const RecordPlace& place, const rf::ScannedFrame& frame, Sink& out)
{
    sink_write(out, "{\"file\":");
    sink_write(out, place.file_json);
    sink_write(out, ",\"line\":");
    sink_write(out, place.line > 0 ? std::to_string(place.line) : "null");
    if (place.row > 0) {
        sink_write(out, ",\"row\":");
        sink_write(out, std::to_string(place.row));
    }
    sink_write(out, ",\"offset\":");
    sink_write(out, std::to_string(frame.offset));
    sink_write(out, ",\"preamble_bits\":");
    sink_write(out, std::to_string(frame.preamble_bits));
    sink_write(out, ",\"sync_errors\":");
    sink_write(out, std::to_string(frame.sync_errors));
    sink_write(out, ",\"bytes\":");
    sink_write(out, std::to_string(frame.bytes));
    sink_write(out, ",\"length_byte\":");
    sink_write(out, frame.length_byte >= 0 ? std::to_string(frame.length_byte) : "null");
    sink_write(out, ",\"payload\":\"");
    sink_write_hex(out, frame.payload);
    if (frame.has_check) {
        sink_write(out, "\",\"check_received\":\"");
        sink_write(out, check_hex(frame.check_received));
        sink_write(out, "\",\"check_computed\":\"");
        sink_write(out, check_hex(frame.check_computed));
        sink_write(out, "\"");
    } else {
        sink_write(out, "\",\"check_received\":null,\"check_computed\":null");
    }
    sink_write(out, frame.valid ? ",\"valid\":true" : ",\"valid\":false");
    sink_write(out, frame.truncated ? ",\"truncated\":true" : ",\"truncated\":false");
    sink_write(out, ",\"frame\":\"");
    sink_write_hex(out, frame.frame);
    sink_write(out, "\"}");
}

bool is_blank(char c) { return c == ' ' || c == '\t'; }

}  // namespace

rf::ScanSettings scan_settings(const Options& options)
{
    rf::ScanSettings settings;
    settings.preamble_bits = options.preamble_bits;
    settings.sync_errors = options.sync_errors;
    return settings;
}

void write_scanned_frame(const Options& options, const RecordPlace& place,
                         const rf::ScannedFrame& frame, Sink& out, Tally& tally)
{
    if (options.json) {
        write_object(place, frame, out);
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
    if (options.from == Source::bits) {
        const std::size_t bad = bits.find_first_not_of("01 \t");
        if (bad != std::string_view::npos) {
            std::string text = "not a bit ";
            text += quoted(bits[bad]);
            text += notation_hint(options.from, bits);
            verdict = malformed_record(options, place, colon_number(bad + 1), text, out);
            return;
        }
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
    std::size_t at = 0;
    while (at < bits.size()) {
        if (is_blank(bits[at])) {
            ++at;
            continue;
        }
        std::size_t end = at;
        while (end < bits.size() && !is_blank(bits[end])) {
            ++end;
        }
        const auto* const data = reinterpret_cast<const std::uint8_t*>(bits.data());
        rf::scan_feed(scanner, std::span(data + at, end - at));
        report_frames();
        at = end;
    }
    rf::scan_finish(scanner);
    report_frames();
    if (tally.ok + tally.bad + tally.truncated == frames_before) {
        ++tally.without_frame;
    }
}

}  // namespace cli
