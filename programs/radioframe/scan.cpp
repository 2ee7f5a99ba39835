#include "scan.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <span>
#include <string>

#include "inspect.hpp"
#include "radioframe/bittext.hpp"
#include "radioframe/found.hpp"
#include "rows.hpp"

namespace rf = radioframe;

namespace cli {
namespace {

bool is_blank(char c) { return c == ' ' || c == '\t'; }

}  // namespace

rf::ScanSettings scan_settings(const RecordSettings& options)
{
    rf::ScanSettings settings;
    settings.preamble_bits = options.preamble_bits;
    settings.sync_errors = options.sync_errors;
    settings.after_sync = options.after_sync;
    settings.format = options.scan_format.get();
    return settings;
}

std::size_t check_width(const RecordSettings& options)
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

void write_scanned_frame(const RecordSettings& options, const RecordPlace& place,
                         const rf::ScannedFrame& frame, Sink& out, Tally& tally)
{
    const rf::FoundPlace at = {place.file, place.file_json, place.line, place.row, place.levels};
    const rf::FoundStyle style = {check_width(options), options.colour};
    const std::span<char> text = sink_space(out, rf::found_text_capacity(frame, at) + 1);
    std::size_t size = options.json ? rf::write_found_json(frame, at, style, text)
                                    : rf::write_found_row(frame, at, style, text);
    text[size++] = '\n';
    sink_commit(out, size);
    if (frame.truncated) {
        ++tally.truncated;
    } else if (frame.valid) {
        ++tally.ok;
    } else {
        ++tally.bad;
    }
}

void scan_record(const RecordSettings& options, std::string_view bits, const RecordPlace& place,
                 Sink& out, Verdict& verdict)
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
