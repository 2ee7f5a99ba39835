// Property: radioframe scan reports exactly the frames that the library's
// scanner finds in the same bits, in order, with the same place, offset,
// preamble, sync errors, size, length byte, check sequences, verdict,
// payload and (in JSON) plain frame, read back from its rows or its JSON
// objects; per record (bit text as the line holds it, or each row of a line
// of rows) and with --stream over bit text, unpacked and packed bytes.
//
// Input: a mode byte (bits 0-1: records of bit text, records of rows, a
// stream of bit text, a stream of bytes; bit 2: packed bytes; bit 3: JSON),
// a settings byte (preamble bits modulo 33, sync errors from its top bits),
// then the input.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "convert.hpp"
#include "fuzz_support.hpp"
#include "io/output.hpp"
#include "io/records.hpp"
#include "io/stream.hpp"
#include "radioframe/scanner.hpp"
#include "rows.hpp"
#include "run.hpp"

using fuzzsupport::require;
namespace rf = radioframe;

namespace {

// A frame as its row or object says it, all in text, to compare as written.
struct Reported {
    std::string place;  // "LINE:ROW" ("-" for no line, 0 for no row)
    std::string offset, preamble_bits, sync_errors, bytes, length_byte;
    std::string check_received, check_computed;  // "-" when not received
    std::string verdict;                         // ok, BAD or truncated
    std::string payload, frame;                  // hex; frame only in JSON
    bool operator==(const Reported&) const = default;
};

std::string hex_of(std::span<const std::uint8_t> bytes)
{
    static constexpr char DIGITS[] = "0123456789abcdef";
    std::string text;
    for (const std::uint8_t byte : bytes) {
        text += DIGITS[byte >> 4];
        text += DIGITS[byte & 15];
    }
    return text;
}

std::string check_of(std::uint16_t check)
{
    const std::uint8_t bytes[] = {static_cast<std::uint8_t>(check >> 8),
                                  static_cast<std::uint8_t>(check & 0xFF)};
    return hex_of(bytes);
}

// The length byte as a row writes it (hex) or an object (decimal); "-" for none.
std::string length_text(const rf::ScannedFrame& frame, bool json)
{
    if (frame.length_byte < 0)
        return std::string(1, '-');
    if (json)
        return std::to_string(frame.length_byte);
    const auto length = static_cast<std::uint8_t>(frame.length_byte);
    return hex_of({&length, 1});
}

// What the scanner finds in `bits` written as `form`, reported at `place`.
void scanned(std::string_view bits, rf::BitForm form, const rf::ScanSettings& settings,
             const std::string& place, bool json, std::vector<Reported>& found)
{
    rf::FrameScanner scanner;
    if (!rf::scan_start(scanner, settings, form))
        std::abort();
    rf::scan_feed(scanner, {reinterpret_cast<const std::uint8_t*>(bits.data()), bits.size()});
    rf::scan_finish(scanner);
    rf::ScannedFrame frame;
    while (rf::scan_next(scanner, frame) == rf::ScanStep::frame) {
        Reported reported;
        reported.place = place;
        reported.offset = std::to_string(frame.offset);
        reported.preamble_bits = std::to_string(frame.preamble_bits);
        reported.sync_errors = std::to_string(frame.sync_errors);
        reported.bytes = std::to_string(frame.bytes);
        reported.length_byte = length_text(frame, json);
        reported.check_received =
            frame.has_check ? check_of(static_cast<std::uint16_t>(frame.check_received)) : "-";
        reported.check_computed =
            frame.has_check ? check_of(static_cast<std::uint16_t>(frame.check_computed)) : "-";
        reported.verdict = frame.truncated ? "truncated" : frame.valid ? "ok" : "BAD";
        reported.payload = hex_of(frame.payload);
        reported.frame = json ? hex_of(frame.frame) : "";
        found.push_back(reported);
    }
}

// The value of `key` in a JSON object of scan: up to the next ',' or '}',
// without its quotes; "-" for null.
std::string json_value(std::string_view object, std::string_view key,
                       const std::vector<std::string>& args)
{
    std::string quoted = "\"";
    quoted += key;
    quoted += "\":";
    const std::size_t at = object.find(quoted);
    require(at != std::string_view::npos, "an object holds every key", args);
    std::size_t from = at + quoted.size();
    std::size_t end = object.find_first_of(",}", from);
    std::string value(object.substr(from, end - from));
    if (value == "null")
        return "-";
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
        value = value.substr(1, value.size() - 2);
    return value;
}

Reported from_object(std::string_view line, const std::vector<std::string>& args)
{
    require(line.starts_with("{\"file\":\"fuzz\",") && line.ends_with("}"), "an object per line",
            args);
    Reported reported;
    const std::string row =
        line.find("\"row\":") == std::string_view::npos ? "0" : json_value(line, "row", args);
    reported.place = json_value(line, "line", args) + ":" + row;
    reported.offset = json_value(line, "offset", args);
    reported.preamble_bits = json_value(line, "preamble_bits", args);
    reported.sync_errors = json_value(line, "sync_errors", args);
    reported.bytes = json_value(line, "bytes", args);
    reported.length_byte = json_value(line, "length_byte", args);
    reported.check_received = json_value(line, "check_received", args);
    reported.check_computed = json_value(line, "check_computed", args);
    const std::string valid = json_value(line, "valid", args);
    const std::string truncated = json_value(line, "truncated", args);
    require((valid == "true" || valid == "false") && (truncated == "true" || truncated == "false"),
            "valid and truncated are true or false", args);
    reported.verdict = truncated == "true" ? "truncated" : valid == "true" ? "ok" : "BAD";
    reported.payload = json_value(line, "payload", args);
    reported.frame = json_value(line, "frame", args);
    return reported;
}

// "fuzz:LINE:ROW  at O  preamble P  sync errors K  N bytes  length LL  check
// RRRR computed CCCC  VERDICT  payload HEX", apart by blanks.
Reported from_row(std::string_view line, const std::vector<std::string>& args)
{
    std::vector<std::string> words;
    for (std::size_t i = 0; i < line.size();) {
        const std::size_t end = std::min(line.find(' ', i), line.size());
        if (end > i)
            words.emplace_back(line.substr(i, end - i));
        i = end + 1;
    }
    require(words.size() == 19 && words[1] == "at" && words[3] == "preamble" &&
                words[5] == "sync" && words[6] == "errors" && words[9] == "bytes" &&
                words[10] == "length" && words[12] == "check" && words[14] == "computed" &&
                words[17] == "payload",
            "a row holds every field", args);
    Reported reported;
    const std::string& place = words[0];
    require(place.starts_with("fuzz"), "a row starts with its file", args);
    // FILE, FILE:LINE or FILE:LINE:ROW.
    std::string line_number = "-";
    std::string row = "0";
    const std::size_t first = place.find(':');
    if (first != std::string::npos) {
        const std::size_t second = place.find(':', first + 1);
        line_number =
            place.substr(first + 1, second == std::string::npos ? second : second - first - 1);
        if (second != std::string::npos)
            row = place.substr(second + 1);
    }
    reported.place = line_number + ":" + row;
    reported.offset = words[2];
    reported.preamble_bits = words[4];
    reported.sync_errors = words[7];
    reported.bytes = words[8];
    reported.length_byte = words[11] == "--" ? "-" : words[11];
    reported.check_received = words[13] == "----" ? "-" : words[13];
    reported.check_computed = words[15] == "----" ? "-" : words[15];
    reported.verdict = words[16];
    reported.payload = words[18] == "-" ? "" : words[18];
    return reported;
}

struct Run {
    std::string output;
    int status = -1;
};

template <typename Call>
Run run_into_memory(Call call)
{
    Run run;
    char* text = nullptr;
    std::size_t size = 0;
    std::FILE* const memory = open_memstream(&text, &size);
    std::FILE* const err = std::fopen("/dev/null", "w");
    if (memory == nullptr || err == nullptr)
        std::abort();
    cli::Sink out = cli::open_sink(memory);
    run.status = call(out, err);
    if (!cli::sink_flush(out))
        std::abort();
    std::fclose(err);
    std::fclose(memory);
    run.output.assign(text, size);
    std::free(text);
    return run;
}

bool is_bit_text(std::string_view record)
{
    return record.find_first_not_of("01 \t") == std::string_view::npos;
}

std::string without_blanks(std::string_view record)
{
    std::string bits;
    for (const char c : record)
        if (c == '0' || c == '1')
            bits += c;
    return bits;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 2)
        return 0;
    const int mode = data[0] & 3;
    cli::Options options;
    options.command = cli::Command::scan;
    options.json = (data[0] & 8) != 0;
    options.preamble_bits = data[1] % 33;
    options.sync_errors = data[1] >> 6;
    options.stream = mode >= 2;
    options.from = mode == 1   ? cli::Source::rows
                   : mode == 3 ? ((data[0] & 4) != 0 ? cli::Source::packed : cli::Source::unpacked)
                               : cli::Source::bits;
    rf::ScanSettings settings;
    settings.preamble_bits = options.preamble_bits;
    settings.sync_errors = options.sync_errors;
    std::string input(reinterpret_cast<const char*>(data) + 2, size - 2);
    const std::vector<std::string> args = {"scan", std::to_string(data[0]), std::to_string(data[1]),
                                           input};

    std::FILE* const in =
        input.empty() ? std::fopen("/dev/null", "rb") : fmemopen(input.data(), input.size(), "rb");
    require(in != nullptr, "the input opens", args);
    std::vector<Reported> expected;
    Run run;
    if (options.stream) {
        cli::Tally tally;
        run = run_into_memory([&](cli::Sink& out, std::FILE* err) {
            return cli::scan_stream(cli::record_settings(options), in, "fuzz", out, err, tally);
        });
        if (mode == 2) {
            scanned(without_blanks(input), rf::BitForm::text, settings, "-:0", options.json,
                    expected);
        } else {
            scanned(
                input,
                options.from == cli::Source::packed ? rf::BitForm::packed : rf::BitForm::unpacked,
                settings, "-:0", options.json, expected);
        }
        const bool stray =
            mode == 2 && input.find_first_not_of("01 \t\n\r\v\f") != std::string::npos;
        require(run.status == (stray ? 1 : 0),
                "a stray character, and only that, makes the status 1", args);
    } else {
        run = run_into_memory([&](cli::Sink& out, std::FILE* err) {
            return cli::convert_stream(options, in, "fuzz", out, err);
        });
        std::size_t line = 0;
        bool malformed = false;
        std::vector<cli::LineRow> rows;
        std::vector<char> bits;
        std::string_view lines = input;
        for (std::string_view record; cli::take_record(lines, record);) {
            const std::string place = std::to_string(++line);
            if (mode == 0) {
                if (is_bit_text(record))
                    scanned(without_blanks(record), rf::BitForm::text, settings, place + ":0",
                            options.json, expected);
                else
                    malformed = true;
                continue;
            }
            if (cli::is_blank_record(record))
                continue;
            cli::split_rows(record, rows);
            for (const cli::LineRow& row : rows) {
                bits.resize(rf::row_bits_capacity(row));
                const cli::RowBits parsed = cli::read_row(row, bits);
                if (parsed.message.empty())
                    scanned({bits.data(), parsed.size}, rf::BitForm::text, settings,
                            place + ":" + std::to_string(row.row), options.json, expected);
                else
                    malformed = true;
            }
        }
        // The verdicts of the frames make the status of the whole run; a
        // record's own is that of its notation.
        require(run.status == (malformed ? cli::STATUS_RECORDS : cli::STATUS_OK),
                "a malformed record, and only that, makes the status 1", args);
    }
    std::fclose(in);

    std::vector<Reported> reported;
    std::string_view output = run.output;
    require(output.empty() || output.back() == '\n', "every line ends", args);
    while (!output.empty()) {
        const std::size_t end = output.find('\n');
        const std::string_view line = output.substr(0, end);
        reported.push_back(options.json ? from_object(line, args) : from_row(line, args));
        output.remove_prefix(end + 1);
    }
    require(reported.size() == expected.size(), "one line per frame the scanner finds", args);
    for (std::size_t i = 0; i < reported.size(); ++i)
        require(reported[i] == expected[i], "each frame as the scanner finds it", args);
    return 0;
}
