// Property: every transmission that rtl_433 prints comes out once, each row
// as its own record with the bits that a plain reader of the line takes from
// it, whatever the form (its JSON "rows" or "codes", its CSV header and the
// "codes" column of the lines under it, its "codes :" line, its bit buffer
// with or without the echoed bits) and whatever rtl_433 prints around it; the
// time and levels of a JSON or CSV line are the ones it printed; a JSON line
// cut short gives its whole rows and then one message at its end; and
// whatever a line holds, each message names its place in the input. Once is by rtl_433's own rules
// of what it prints twice: a bit buffer stands in for decoded rows of the same bits until they
// come, a bit buffer printed again right behind itself (its heading between or not) is the same
// buffer, and once decoded output was seen, bit buffers are its echoes.
//
// Input: a mode byte. Even: the rest describes lines of rtl_433's output
// (form, rows, their bits and the spacing, fields and lines around them)
// from which the lines are written and their rows known; each row goes
// through expand, so its output line is what the model expands of its bits,
// and nothing is said on standard error but the cut lines' messages. Odd: the rest is the input
// itself, and every message of standard error starts with "radioframe: fuzz:LINE:" for a line of
// the input.
#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_support.hpp"
#include "io/output.hpp"
#include "io/records.hpp"
#include "model.hpp"
#include "radioframe/rtl433.hpp"
#include "run.hpp"

using fuzzsupport::require;

namespace {

// Bytes of the description, read one at a time; zeros past the end.
struct Reader {
    const std::uint8_t* data;
    std::size_t size;
    std::size_t at = 0;
    unsigned next() { return at < size ? data[at++] : 0u; }
    bool done() const { return at >= size; }
};

constexpr char HEX[] = "0123456789abcdef";

struct Row {
    std::size_t count;  // N
    std::vector<std::uint8_t> bytes;
};

// The first `count` bits of the row, as text.
std::string bits_of(const Row& row)
{
    std::string bits;
    for (std::size_t i = 0; i < row.count; ++i)
        bits += ((row.bytes[i / 8] >> (7 - i % 8)) & 1) != 0 ? '1' : '0';
    return bits;
}

// Hex of the row as rtl_433 writes "data" and codes: ceil(N/4) digits.
std::string hex_of(const Row& row, bool upper)
{
    std::string hex;
    for (std::size_t i = 0; i < (row.count + 3) / 4; ++i) {
        const unsigned nibble = (row.bytes[i / 2] >> (i % 2 == 0 ? 4 : 0)) & 15;
        hex += upper ? static_cast<char>(std::toupper(HEX[nibble])) : HEX[nibble];
    }
    return hex;
}

std::string spaces(Reader& in) { return std::string(in.next() % 3, ' '); }

// A level as a line printed it: the text as it stands (a string's content),
// and whether the reader takes it for a string rather than a number.
struct Level {
    std::string text;
    bool quoted = false;
    bool present = false;
};
using Levels = std::array<Level, radioframe::RTL433_LEVELS>;

void set_level(Levels& levels, radioframe::Rtl433Level level, std::string_view text, bool quoted)
{
    levels[static_cast<std::size_t>(level)] = {std::string(text), quoted, !text.empty()};
}

// A field rtl_433 prints around the rows, or none; the levels among them go
// into `levels` (the last of a key given twice).
std::string other_field(Reader& in, Levels& levels)
{
    using radioframe::Rtl433Level;
    switch (in.next() % 6) {
        case 0:
            set_level(levels, Rtl433Level::time, "2026-12-20 12:30:24", true);
            return "\"time\" : \"2026-12-20 12:30:24\", ";
        case 1:
            set_level(levels, Rtl433Level::freq, "433.92", false);
            return "\"model\" : \"Flex\", \"count\" : 2, \"freq\" : 433.92, ";
        case 2:
            set_level(levels, Rtl433Level::rssi, "-12.5", false);
            set_level(levels, Rtl433Level::snr, "3.1e1", false);
            set_level(levels, Rtl433Level::noise, "-31", false);
            return "\"rssi\" : -12.5, \"snr\" : 3.1e1, \"noise\":-31, ";
        case 3:
            return "\"nested\" : {\"a\" : [1, {\"b\" : null}], \"c\" : \"x\\\"y\"}, ";
        case 4:
            set_level(levels, Rtl433Level::mod, "FSK", true);
            return "\"mod\" : \"FSK\", \"ok\" : true, ";
        default:
            return "";
    }
}

// The columns of rtl_433's CSV that a header may name; "codes" is always
// among them.
constexpr std::array<std::string_view, 9> COLUMNS = {"time", "model", "rssi", "snr",  "mod",
                                                     "freq", "noise", "id",   "codes"};
constexpr std::size_t CODES_COLUMN = 8;

// A CSV header: some of the columns, "codes" among them anywhere (first, its
// lines start with '{' as JSON's do).
std::vector<std::size_t> csv_columns(Reader& in)
{
    const unsigned chosen = in.next();
    std::vector<std::size_t> columns;
    for (std::size_t i = 0; i < CODES_COLUMN; ++i) {
        if ((chosen >> i & 1) != 0)
            columns.push_back(i);
    }
    if (columns.empty())
        columns.push_back(1);
    columns.insert(columns.begin() + static_cast<std::ptrdiff_t>(in.next() % (columns.size() + 1)),
                   CODES_COLUMN);
    return columns;
}

std::string csv_header(const std::vector<std::size_t>& columns)
{
    std::string line;
    for (const std::size_t column : columns)
        line += (line.empty() ? "" : ",") + std::string(COLUMNS[column]);
    return line;
}

constexpr std::string_view BUFFER_HEADING = "bitbuffer:: Number of rows: 2 ";

// A line of rtl_433's output without rows.
std::string other_line(Reader& in)
{
    switch (in.next() % 5) {
        case 0:
            return "time      : 2026-12-20 12:30:24";
        case 1:
            return "model     : radioframe";
        case 2:
            return std::string(BUFFER_HEADING);
        case 3:
            return "_ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ ";
        default:
            return "";
    }
}

// How a JSON line may be cut: where each whole entry of its "rows" and of
// its "codes" ends, where its first list opens, and where its last '}' is.
struct JsonEnds {
    std::vector<std::size_t> rows;
    std::vector<std::size_t> codes;
    std::size_t list = 0;
    std::size_t close = 0;
};

enum Form : unsigned { JSON_ROWS, JSON_CODES, CODES_LINE, BIT_BUFFER, CSV_LINE, FORMS };

// One line that rtl_433 prints for `rows` in `form`; the rows it holds go
// into `held`, its levels into `levels`, and for JSON where it may be cut
// into `ends`. A CSV line has `columns`.
std::string line_of(Reader& in, unsigned form, const std::vector<Row>& rows,
                    const std::vector<std::size_t>& columns, std::vector<Row>& held, Levels& levels,
                    JsonEnds& ends)
{
    const bool upper = in.next() % 4 == 0;
    std::string line;
    if (form == JSON_ROWS || form == JSON_CODES) {
        // JSON: "rows" (read first when both stand) or "codes" alone.
        line = "{" + spaces(in) + other_field(in, levels);
        if (form == JSON_ROWS) {
            line += "\"rows\" : [";
            ends.list = line.size();
            for (std::size_t i = 0; i < rows.size(); ++i) {
                line += i > 0 ? ", " : "";
                line += "{\"len\" :" + spaces(in) + std::to_string(rows[i].count) +
                        ", \"data\" : \"" + hex_of(rows[i], upper) + "\"}";
                ends.rows.push_back(line.size());
            }
            line += "], " + other_field(in, levels);
        }
        line += "\"codes\" : [";
        if (form == JSON_CODES)
            ends.list = line.size();
        for (std::size_t i = 0; i < rows.size(); ++i) {
            line += i > 0 ? "," + spaces(in) : "";
            line += "\"{" + std::to_string(rows[i].count) + "}" + hex_of(rows[i], upper) + "\"";
            ends.codes.push_back(line.size());
        }
        line += "]" + spaces(in);
        ends.close = line.size();
        line += "}" + spaces(in);
        held = rows;
    } else if (form == CSV_LINE) {
        // A line under the CSV header: a field a column, the rows in "codes"
        // apart by ';', some fields quoted, an event without codes now and then.
        using radioframe::Rtl433Level;
        const bool no_codes = in.next() % 8 == 0;
        for (std::size_t i = 0; i < columns.size(); ++i) {
            line += i > 0 ? "," : "";
            const unsigned pick = in.next() % 2;
            switch (columns[i]) {
                case 0:
                    set_level(levels, Rtl433Level::time,
                              pick ? "@0.262144s" : "2026-12-20 12:30:24", true);
                    line += pick ? "@0.262144s" : "2026-12-20 12:30:24";
                    break;
                case 1:
                    line += pick ? "\"Fl,ex \"\"y\"\"\"" : "Flex";
                    break;
                case 2:
                    set_level(levels, Rtl433Level::rssi, pick ? "" : "-12.5", false);
                    line += pick ? "" : "-12.5";
                    break;
                case 3:
                    set_level(levels, Rtl433Level::snr, "3.1e1", false);
                    line += "3.1e1";
                    break;
                case 4:
                    set_level(levels, Rtl433Level::mod, "FSK", true);
                    line += pick ? "\"FSK\"" : "FSK";
                    break;
                case 5:
                    set_level(levels, Rtl433Level::freq, "433.92", false);
                    line += pick ? "\"433.92\"" : "433.92";
                    break;
                case 6:
                    // A sign or a point in front is no JSON number: a string.
                    set_level(levels, Rtl433Level::noise, pick ? "+5" : "-31", pick != 0);
                    line += pick ? "+5" : "-31";
                    break;
                case 7:
                    line += "12";
                    break;
                default: {
                    std::string codes;
                    for (std::size_t r = 0; !no_codes && r < rows.size(); ++r) {
                        codes += r > 0 ? ";" : "";
                        codes += "{" + std::to_string(rows[r].count) + "}" + hex_of(rows[r], upper);
                    }
                    line += pick ? "\"" + codes + "\"" : codes;
                    break;
                }
            }
        }
        if (!no_codes)
            held = rows;
    } else if (form == CODES_LINE) {
        // The text output's codes line.
        line = "codes     :" + spaces(in);
        for (std::size_t i = 0; i < rows.size(); ++i) {
            line += i > 0 ? "," + spaces(in) : "";
            line += "{" + std::to_string(rows[i].count) + "}" + hex_of(rows[i], upper);
        }
        held = rows;
    } else {
        // The bit buffer: one row a line, its count right-aligned, its bytes
        // apart, the echoed bits behind a colon or left out.
        const Row& row = rows.front();
        const std::string count = std::to_string(row.count);
        line = "[00] {" + std::string(count.size() < 2 ? 2 - count.size() : 0, ' ') + count + "}";
        for (std::size_t i = 0; i < (row.count + 7) / 8; ++i) {
            line += ' ';
            line += HEX[row.bytes[i] >> 4];
            line += HEX[row.bytes[i] & 15];
        }
        line += " ";
        if (in.next() % 2 == 0) {
            line += std::string(in.next() % 8, ' ') + ": ";
            const std::string bits = bits_of(row);
            for (std::size_t i = 0; i < bits.size(); ++i)
                line += (i > 0 && i % 8 == 0 ? " " : "") + std::string(1, bits[i]);
            line += ' ';
        }
        held = {row};
    }
    return line;
}

bool same_bits(const Row& a, const Row& b)
{
    return a.count == b.count && bits_of(a) == bits_of(b);
}

// What of each line is a transmission of its own, by the rules above.
struct Echoes {
    bool decoded_seen = false;
    std::vector<Row> stand_ins;  // bit-buffer rows not yet decoded
    std::vector<Row> block;      // the last bit buffer's row, while no heading came since
    std::vector<Row> last;       // the bit buffer before it
    bool repeats = false;        // a heading or a buffer came since the reader started

    void heading()
    {
        if (!decoded_seen) {
            last = block;
            block.clear();
            repeats = true;
        }
    }

    // The rows of a line that count.
    std::vector<Row> counted(const std::vector<Row>& rows, bool buffer)
    {
        std::vector<Row> kept;
        if (buffer) {
            if (decoded_seen)
                return kept;
            if (!block.empty()) {
                last = block;
                repeats = true;
            }
            block = rows;
            repeats = repeats && !last.empty() && same_bits(last.front(), rows.front());
            if (!repeats) {
                kept = rows;
                stand_ins.push_back(rows.front());
            }
            return kept;
        }
        decoded_seen = true;
        for (const Row& row : rows) {
            const auto stood_in = std::find_if(stand_ins.begin(), stand_ins.end(),
                                               [&](const Row& in) { return same_bits(in, row); });
            if (stood_in != stand_ins.end()) {
                stand_ins.erase(stood_in);
            } else {
                kept.push_back(row);
            }
        }
        return kept;
    }
};

struct Run {
    std::string out;
    std::string err;
    int status = -1;
};

Run expanded(const std::string& input)
{
    cli::Options options;
    options.command = cli::Command::expand;
    options.from = cli::Source::rtl433;
    Run run;
    char* out_text = nullptr;
    std::size_t out_size = 0;
    char* err_text = nullptr;
    std::size_t err_size = 0;
    std::FILE* const out_file = open_memstream(&out_text, &out_size);
    std::FILE* const err_file = open_memstream(&err_text, &err_size);
    std::string copy = input;
    std::FILE* const in =
        copy.empty() ? std::fopen("/dev/null", "rb") : fmemopen(copy.data(), copy.size(), "rb");
    if (out_file == nullptr || err_file == nullptr || in == nullptr)
        std::abort();
    cli::Sink out = cli::open_sink(out_file);
    run.status = cli::convert_stream(options, in, "fuzz", out, err_file);
    if (!cli::sink_flush(out))
        std::abort();
    std::fclose(in);
    std::fclose(out_file);
    std::fclose(err_file);
    run.out.assign(out_text, out_size);
    run.err.assign(err_text, err_size);
    std::free(out_text);
    std::free(err_text);
    return run;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;
    if (data[0] % 2 == 1) {
        const std::string input(reinterpret_cast<const char*>(data) + 1, size - 1);
        const std::vector<std::string> args = {"expand", "--from", "rtl433", input};
        const Run run = expanded(input);
        std::size_t lines = 0;
        std::string_view rest = input;
        for (std::string_view record; cli::take_record(rest, record);)
            ++lines;
        require(run.status == cli::STATUS_OK || run.status == cli::STATUS_RECORDS,
                "a record status", args);
        require(run.err.empty() == (run.status == cli::STATUS_OK), "a message when it fails", args);
        std::string_view err = run.err;
        while (!err.empty()) {
            const std::size_t end = err.find('\n');
            require(end != std::string_view::npos, "every message ends", args);
            const std::string_view message = err.substr(0, end);
            constexpr std::string_view start = "radioframe: fuzz:";
            require(message.starts_with(start), "a message names the input", args);
            std::size_t line = 0;
            std::size_t i = start.size();
            for (; i < message.size() && message[i] >= '0' && message[i] <= '9'; ++i)
                line = 10 * line + static_cast<std::size_t>(message[i] - '0');
            require(i > start.size() && i < message.size() && message[i] == ':' && line >= 1 &&
                        line <= lines,
                    "a message names a line of the input", args);
            err.remove_prefix(end + 1);
        }
        return 0;
    }

    Reader in{data + 1, size - 1};
    std::string input;
    std::string expected;
    std::string expected_err;
    std::vector<std::string> args = {"expand", "--from", "rtl433"};
    Echoes echoes;
    // The library's reader beside the command, for the levels of each line.
    radioframe::Rtl433Reader reader;
    std::vector<radioframe::Rtl433Row> read_rows;
    std::size_t line_number = 0;
    std::vector<std::size_t> columns;  // the CSV header's, once written
    const auto add_line = [&](const std::string& line, const std::string& end) {
        input += line + end;
        ++line_number;
        read_rows.resize(radioframe::rtl433_rows_capacity(line.size()));
        return radioframe::rtl433_read_line(reader, line, read_rows);
    };
    for (int lines = 0; !in.done() && lines < 8; ++lines) {
        if (in.next() % 3 == 0) {
            const std::string other = other_line(in);
            if (other == BUFFER_HEADING)
                echoes.heading();
            add_line(other, "\n");
            continue;
        }
        const unsigned form = in.next() % FORMS;
        if (form == CSV_LINE && columns.empty()) {
            columns = csv_columns(in);
            add_line(csv_header(columns), "\n");
            echoes.decoded_seen = true;
        }
        std::vector<Row> rows(1 + in.next() % 4);
        for (Row& row : rows) {
            const std::size_t bytes = in.next() % 12;
            row.count = bytes == 0 ? 0 : 8 * bytes - in.next() % 8;
            for (std::size_t i = 0; i < bytes; ++i)
                row.bytes.push_back(static_cast<std::uint8_t>(in.next()));
        }
        std::vector<Row> held;
        Levels levels;
        JsonEnds ends;
        std::string line = line_of(in, form, rows, columns, held, levels, ends);
        // A JSON line that rtl_433 stopped writing before its last '}': the
        // whole entries of "rows" where it has any, else of "codes".
        const bool cut = ends.close > 0 && in.next() % 4 == 0;
        bool has_list = true;
        if (cut) {
            const std::size_t length = 1 + ((in.next() << 8 | in.next()) % ends.close);
            line.resize(length);
            const auto whole = [length](const std::vector<std::size_t>& at) {
                return static_cast<std::size_t>(std::count_if(
                    at.begin(), at.end(), [length](std::size_t end) { return end <= length; }));
            };
            const std::size_t whole_rows = whole(ends.rows);
            held.resize(whole_rows > 0 ? whole_rows : whole(ends.codes));
            has_list = length >= ends.list;
        }
        const radioframe::Rtl433Line read = add_line(line, in.next() % 4 == 0 ? "\r\n" : "\n");
        std::size_t kept = 0;
        if (has_list) {
            for (const Row& row : echoes.counted(held, form == BIT_BUFFER)) {
                expected += model::chipcodec("d", bits_of(row)).out + "\n";
                ++kept;
            }
        }
        if (cut) {
            expected += "\n";
            expected_err += "radioframe: fuzz:" + std::to_string(line_number) + ":" +
                            std::to_string(line.size() + 1) +
                            ": rtl_433's JSON line is cut short here, after " +
                            std::to_string(kept) + (kept == 1 ? " whole row\n" : " whole rows\n");
        } else {
            for (std::size_t i = 0; i < radioframe::RTL433_LEVELS; ++i) {
                const radioframe::Rtl433Value& got = read.levels[i];
                const Level& want = levels[i];
                require(got.present == want.present &&
                            (!want.present || (got.text == want.text && got.quoted == want.quoted)),
                        "each level as the line printed it",
                        {line, std::string(radioframe::rtl433_level_name(
                                   static_cast<radioframe::Rtl433Level>(i)))});
            }
        }
    }
    args.push_back(input);
    const Run run = expanded(input);
    require(run.err == expected_err, "only a cut line gives a message, at its end",
            {args[3], run.err, expected_err});
    require(run.status == (expected_err.empty() ? cli::STATUS_OK : cli::STATUS_RECORDS),
            "rows that rtl_433 prints convert", args);
    require(run.out == expected, "each row gives the bits a plain reader takes",
            {input, run.out, expected});
    return 0;
}
