#include "radioframe/rtl433.hpp"

#include <algorithm>

namespace radioframe {
namespace {

bool is_blank(char c) { return c == ' ' || c == '\t'; }

bool is_digit(char c) { return c >= '0' && c <= '9'; }

constexpr std::array<std::string_view, RTL433_LEVELS> LEVEL_NAMES = {
    "time", "mod", "freq", "freq1", "freq2", "rssi", "snr", "noise"};

// The level that `key` names, or RTL433_LEVELS.
std::size_t level_of(std::string_view key)
{
    for (std::size_t i = 0; i < RTL433_LEVELS; ++i) {
        if (LEVEL_NAMES[i] == key) {
            return i;
        }
    }
    return RTL433_LEVELS;
}

// Where the rows of a line go: counted only, or written into the span
// while they fit.
struct Collect {
    std::span<Rtl433Row> rows;
    bool write = false;
    std::size_t count = 0;
};

void collect(Collect& into, const Rtl433Row& row)
{
    if (into.write && into.count < into.rows.size()) {
        into.rows[into.count] = row;
    }
    ++into.count;
}

// --- JSON ---------------------------------------------------------------------

// A JSON text read from its start: just enough of JSON to find the top
// level's "rows", "codes" and levels, and to step over everything else.
struct Json {
    std::string_view text;
    std::size_t at = 0;
};

// Nesting deeper than this is no output of rtl_433's.
constexpr int MAX_DEPTH = 16;

void skip_space(Json& json)
{
    while (json.at < json.text.size() &&
           (is_blank(json.text[json.at]) || json.text[json.at] == '\r' ||
            json.text[json.at] == '\n')) {
        ++json.at;
    }
}

bool take(Json& json, char c)
{
    skip_space(json);
    if (json.at < json.text.size() && json.text[json.at] == c) {
        ++json.at;
        return true;
    }
    return false;
}

bool peek(Json& json, char c)
{
    skip_space(json);
    return json.at < json.text.size() && json.text[json.at] == c;
}

// A string, as it stands between its quotes (escapes left as they are).
bool read_string(Json& json, std::string_view& content, std::size_t& content_at)
{
    if (!take(json, '"')) {
        return false;
    }
    content_at = json.at;
    while (json.at < json.text.size() && json.text[json.at] != '"') {
        json.at += json.text[json.at] == '\\' ? 2 : 1;
    }
    if (json.at >= json.text.size()) {
        json.at = json.text.size();
        return false;
    }
    content = json.text.substr(content_at, json.at - content_at);
    ++json.at;
    return true;
}

// A number as it stands, and its value when it is a whole number that
// fits, otherwise -1.
bool read_number(Json& json, long long& value, std::string_view& token)
{
    skip_space(json);
    const std::size_t start = json.at;
    value = 0;
    bool whole = true;
    if (json.at < json.text.size() && json.text[json.at] == '-') {
        whole = false;
        ++json.at;
    }
    const std::size_t digits = json.at;
    for (; json.at < json.text.size(); ++json.at) {
        const char c = json.text[json.at];
        if (is_digit(c)) {
            value = value < 1000000000 ? 10 * value + (c - '0') : value;
        } else if (c == '.' || c == 'e' || c == 'E' || c == '+' || c == '-') {
            whole = false;
        } else {
            break;
        }
    }
    if (json.at == digits) {
        // A lone '-' at the line's end is a number cut short.
        json.at = json.at == json.text.size() ? json.at : start;
        return false;
    }
    if (!whole || value >= 1000000000) {
        value = -1;
    }
    token = json.text.substr(start, json.at - start);
    return true;
}

bool skip_value(Json& json, int depth);

bool skip_members(Json& json, int depth)
{
    if (take(json, '}')) {
        return true;
    }
    do {
        std::string_view key;
        std::size_t key_at = 0;
        if (!read_string(json, key, key_at) || !take(json, ':') || !skip_value(json, depth)) {
            return false;
        }
    } while (take(json, ','));
    return take(json, '}');
}

bool skip_elements(Json& json, int depth)
{
    if (take(json, ']')) {
        return true;
    }
    do {
        if (!skip_value(json, depth)) {
            return false;
        }
    } while (take(json, ','));
    return take(json, ']');
}

bool skip_word(Json& json, std::string_view word)
{
    const std::string_view rest = json.text.substr(json.at);
    if (rest.substr(0, word.size()) == word) {
        json.at += word.size();
        return true;
    }
    if (rest.size() < word.size() && word.substr(0, rest.size()) == rest) {
        json.at = json.text.size();  // cut short
    }
    return false;
}

bool skip_value(Json& json, int depth)
{
    if (depth > MAX_DEPTH) {
        return false;
    }
    skip_space(json);
    if (take(json, '{')) {
        return skip_members(json, depth + 1);
    }
    if (take(json, '[')) {
        return skip_elements(json, depth + 1);
    }
    if (peek(json, '"')) {
        std::string_view content;
        std::size_t content_at = 0;
        return read_string(json, content, content_at);
    }
    long long number = 0;
    std::string_view token;
    return skip_word(json, "true") || skip_word(json, "false") || skip_word(json, "null") ||
           read_number(json, number, token);
}

// One entry of "rows": an object with "len" and "data".
bool read_json_row(Json& json, Rtl433Row& row)
{
    if (!take(json, '{')) {
        // Not an object: a row without its fields.
        row.at = json.at;
        row.broken = "a row of rtl_433's JSON is an object with \"len\" and \"data\"";
        return skip_value(json, 1);
    }
    bool has_data = false;
    row.length = -1;
    row.at = json.at;
    if (!take(json, '}')) {
        do {
            std::string_view key;
            std::size_t key_at = 0;
            if (!read_string(json, key, key_at) || !take(json, ':')) {
                return false;
            }
            long long value = 0;
            std::string_view token;
            if (key == "len" && read_number(json, value, token)) {
                row.length = value;
            } else if (key == "data" && peek(json, '"')) {
                if (!read_string(json, row.text, row.at)) {
                    return false;
                }
                has_data = true;
            } else if (!skip_value(json, 2)) {
                return false;
            }
        } while (take(json, ','));
        if (!take(json, '}')) {
            return false;
        }
    }
    if (!has_data) {
        row.broken = "a row of rtl_433's JSON needs \"len\" and \"data\"";
    }
    return true;
}

// One entry of "codes": a string "{N}HEX", or rtl_433's unquoted {0}.
bool read_json_code(Json& json, Rtl433Row& row)
{
    if (peek(json, '"')) {
        return read_string(json, row.text, row.at);
    }
    if (peek(json, '{')) {
        // rtl_433 writes the code of an empty row unquoted: {0}.
        row.at = json.at;
        const std::size_t close = json.text.find('}', json.at);
        if (close == std::string_view::npos) {
            json.at = json.text.size();
            return false;
        }
        row.text = json.text.substr(row.at, close + 1 - row.at);
        json.at = close + 1;
        return true;
    }
    row.at = json.at;
    row.broken = "an entry of rtl_433's \"codes\" is a string {N}HEX";
    return skip_value(json, 1);
}

// What a JSON line holds; the rows of `wanted` ("rows" or "codes") go to `into`.
struct JsonLine {
    bool parsed = false;
    bool has_list = false;  // it has "rows" or "codes"
    std::size_t rows = 0;   // whole entries of "rows"
    std::size_t codes = 0;  // whole entries of "codes"
    std::size_t end = 0;    // where reading stopped
};

// The entries of a list that starts at json.at, behind its '['. Counts
// each whole entry in `count`, and collects it when `keep`.
bool read_list(Json& json, bool is_rows, bool keep, Collect& into, std::size_t& count)
{
    count = 0;
    if (take(json, ']')) {
        return true;
    }
    do {
        Rtl433Row row;
        row.row = count + 1;
        if (!(is_rows ? read_json_row(json, row) : read_json_code(json, row))) {
            return false;
        }
        ++count;
        if (keep) {
            collect(into, row);
        }
    } while (take(json, ','));
    return take(json, ']');
}

// Reads the line; with `wanted` 1 the rows of "rows" are collected, with
// 2 those of "codes", with 0 none. The levels go to `levels`.
JsonLine read_json(std::string_view line, int wanted, Collect& into,
                   std::array<Rtl433Value, RTL433_LEVELS>& levels)
{
    JsonLine result;
    Json json{line};
    const auto stop = [&] {
        result.end = json.at;
        return result;
    };
    if (!take(json, '{')) {
        return stop();
    }
    if (!take(json, '}')) {
        do {
            std::string_view key;
            std::size_t key_at = 0;
            if (!read_string(json, key, key_at) || !take(json, ':')) {
                return stop();
            }
            const bool is_rows = key == "rows";
            if ((is_rows || key == "codes") && take(json, '[')) {
                result.has_list = true;
                const bool keep = wanted == (is_rows ? 1 : 2);
                std::size_t& count = is_rows ? result.rows : result.codes;
                if (keep) {
                    into.count = 0;  // a list given twice: the last one
                }
                if (!read_list(json, is_rows, keep, into, count)) {
                    return stop();
                }
                continue;
            }
            const std::size_t level = level_of(key);
            if (level < RTL433_LEVELS && (peek(json, '"') || peek(json, '-') ||
                                          (json.at < line.size() && is_digit(line[json.at])))) {
                Rtl433Value value;
                value.present = true;
                if (peek(json, '"')) {
                    value.quoted = true;
                    std::size_t value_at = 0;
                    if (!read_string(json, value.text, value_at)) {
                        return stop();
                    }
                } else if (long long number = 0; !read_number(json, number, value.text)) {
                    return stop();
                }
                levels[level] = value;
            } else if (!skip_value(json, 1)) {
                return stop();
            }
        } while (take(json, ','));
        if (!take(json, '}')) {
            return stop();
        }
    }
    skip_space(json);
    result.parsed = json.at == line.size();
    return stop();
}

void read_json_line(Rtl433Reader& reader, std::string_view line, Collect& into, Rtl433Line& result)
{
    result.form = Rtl433Form::json;
    // First the counts, then the rows of the list that holds them: "rows",
    // or where it holds none, "codes".
    const JsonLine counted = read_json(line, 0, into, result.levels);
    const bool cut = !counted.parsed && counted.end >= line.size();
    if (!counted.parsed && !cut) {
        Rtl433Row row;
        row.row = 1;
        row.at = counted.end;
        row.broken = "rtl_433's JSON line does not parse here";
        result.levels = {};
        into.write = !into.rows.empty();
        collect(into, row);
        return;
    }
    result.cut = cut;
    result.cut_at = cut ? line.size() : 0;
    const int wanted = counted.rows > 0 ? 1 : 2;
    if ((wanted == 1 ? counted.rows : counted.codes) == 0) {
        reader.decoded_seen = reader.decoded_seen || counted.has_list;
        return;
    }
    into.write = into.rows.size() >= (wanted == 1 ? counted.rows : counted.codes);
    if (!into.write) {
        into.count = wanted == 1 ? counted.rows : counted.codes;
        return;
    }
    read_json(line, wanted, into, result.levels);
    reader.decoded_seen = true;
}

// --- CSV ----------------------------------------------------------------------

// The next field of a CSV line from `at`, quotes taken off; `at` moves past
// its comma. Returns false past the last field.
bool next_field(std::string_view line, std::size_t& at, bool& more, std::string_view& field,
                std::size_t& field_at)
{
    if (!more) {
        return false;
    }
    if (at < line.size() && line[at] == '"') {
        // A quoted field: "" stands for one quote inside.
        std::size_t end = at + 1;
        while (end < line.size()) {
            if (line[end] == '"') {
                if (end + 1 < line.size() && line[end + 1] == '"') {
                    end += 2;
                    continue;
                }
                break;
            }
            ++end;
        }
        field_at = at + 1;
        field = line.substr(field_at, end - field_at);
        at = end < line.size() ? end + 1 : end;
    } else {
        const std::size_t comma = line.find(',', at);
        const std::size_t end = comma == std::string_view::npos ? line.size() : comma;
        field_at = at;
        field = line.substr(at, end - at);
        at = end;
    }
    more = at < line.size() && line[at] == ',';
    if (more) {
        ++at;
    }
    return true;
}

bool is_name(std::string_view text)
{
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || is_digit(c) || c == '_';
    });
}

// The CSV header: names only, "codes" among them.
bool read_csv_header(Rtl433Reader& reader, std::string_view line)
{
    if (line.find(',') == std::string_view::npos) {
        return false;
    }
    std::uint32_t columns = 0;
    std::uint32_t codes = Rtl433Reader::CSV_NONE;
    std::array<std::uint32_t, RTL433_LEVELS> levels{};
    levels.fill(Rtl433Reader::CSV_NONE);
    std::size_t at = 0;
    bool more = true;
    std::string_view field;
    std::size_t field_at = 0;
    while (next_field(line, at, more, field, field_at)) {
        if (!is_name(field) || columns == Rtl433Reader::CSV_NONE - 1) {
            return false;
        }
        if (field == "codes") {
            codes = columns;
        }
        const std::size_t level = level_of(field);
        if (level < RTL433_LEVELS) {
            levels[level] = columns;
        }
        ++columns;
    }
    if (codes == Rtl433Reader::CSV_NONE) {
        return false;
    }
    reader.csv_columns = columns;
    reader.csv_codes = codes;
    reader.csv_levels = levels;
    return true;
}

// The fields of a CSV line.
std::uint32_t csv_fields(std::string_view line)
{
    std::uint32_t fields = 0;
    std::size_t at = 0;
    bool more = true;
    std::string_view field;
    std::size_t field_at = 0;
    while (next_field(line, at, more, field, field_at)) {
        ++fields;
    }
    return fields;
}

// A CSV value as JSON would give it: a number where it reads as one.
Rtl433Value csv_value(std::string_view field)
{
    Rtl433Value value;
    value.present = !field.empty();
    value.text = field;
    Json json{field};
    long long number = 0;
    std::string_view token;
    value.quoted = !(read_number(json, number, token) && json.at == field.size() &&
                     field.front() != '+' && field.front() != '.');
    return value;
}

// A line under the CSV header, with as many columns: the rows of its
// "codes", apart by ';'. Any other line holds none.
bool read_csv_line(const Rtl433Reader& reader, std::string_view line, Collect& into,
                   Rtl433Line& result)
{
    if (csv_fields(line) != reader.csv_columns) {
        return false;
    }
    result.form = Rtl433Form::csv;
    std::size_t at = 0;
    bool more = true;
    std::string_view field;
    std::size_t field_at = 0;
    for (std::uint32_t column = 0; next_field(line, at, more, field, field_at); ++column) {
        for (std::size_t level = 0; level < RTL433_LEVELS; ++level) {
            if (reader.csv_levels[level] == column) {
                result.levels[level] = csv_value(field);
            }
        }
        if (column != reader.csv_codes || field.empty()) {
            continue;
        }
        std::size_t from = 0;
        for (std::size_t row = 1;; ++row) {
            const std::size_t semicolon = field.find(';', from);
            const std::size_t end = semicolon == std::string_view::npos ? field.size() : semicolon;
            Rtl433Row added;
            added.row = row;
            added.text = field.substr(from, end - from);
            added.at = field_at + from;
            collect(into, added);
            if (semicolon == std::string_view::npos) {
                break;
            }
            from = semicolon + 1;
        }
    }
    return true;
}

// --- text output and bit buffers ----------------------------------------------

// "codes", blanks, ':' and the list apart by ','.
bool read_codes_line(std::string_view line, std::size_t start, Collect& into)
{
    const std::string_view text = line.substr(start);
    if (text.substr(0, 5) != "codes") {
        return false;
    }
    std::size_t i = 5;
    while (i < text.size() && is_blank(text[i])) {
        ++i;
    }
    if (i == text.size() || text[i] != ':') {
        return false;
    }
    std::size_t from = start + i + 1;
    for (std::size_t row = 1;; ++row) {
        const std::size_t comma = line.find(',', from);
        const std::size_t end = comma == std::string_view::npos ? line.size() : comma;
        Rtl433Row added;
        added.row = row;
        added.text = line.substr(from, end - from);
        added.at = from;
        collect(into, added);
        if (comma == std::string_view::npos) {
            return true;
        }
        from = comma + 1;
    }
}

// "[NN]", blanks and the row from its '{' on.
bool read_bit_buffer_line(std::string_view line, std::size_t start, Collect& into)
{
    const std::string_view text = line.substr(start);
    if (text.empty() || text.front() != '[') {
        return false;
    }
    std::size_t i = 1;
    std::size_t number = 0;
    for (; i < text.size() && is_digit(text[i]) && i < 8; ++i) {
        number = 10 * number + static_cast<std::size_t>(text[i] - '0');
    }
    if (i == 1 || i == text.size() || text[i] != ']') {
        return false;
    }
    ++i;
    while (i < text.size() && is_blank(text[i])) {
        ++i;
    }
    if (i == text.size() || text[i] != '{') {
        return false;
    }
    Rtl433Row added;
    added.row = number + 1;
    added.text = text.substr(i);
    added.at = start + i;
    added.echo = true;
    collect(into, added);
    return true;
}

// --- echoes ---------------------------------------------------------------------

int hex_value(char c)
{
    if (is_digit(c)) {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

// The row's count and the text behind it: JSON's "len" beside its hex, or
// the "{N}" (blanks allowed around N) at the start of `text`. False where
// the row gives no whole count.
bool count_of(const Rtl433Row& row, std::string_view& text, long long& count)
{
    text = row.text;
    count = row.length;
    if (count == -2) {
        std::size_t i = 0;
        while (i < text.size() && is_blank(text[i])) {
            ++i;
        }
        if (i == text.size() || text[i] != '{') {
            return false;
        }
        ++i;
        count = 0;
        bool digits = false;
        for (; i < text.size() && (is_digit(text[i]) || is_blank(text[i])); ++i) {
            if (is_digit(text[i])) {
                digits = true;
                count = count < 100000000 ? 10 * count + (text[i] - '0') : count;
            }
        }
        if (!digits || i == text.size() || text[i] != '}') {
            return false;
        }
        text = text.substr(i + 1);
    }
    return count >= 0;
}

// The bits that a bit buffer prints behind its hex, after the ':', read
// from `at` on: blanks apart, one character a bit.
struct Echoed {
    std::string_view text;
    std::size_t at = 0;
};

void skip_blanks(Echoed& echoed)
{
    while (echoed.at < echoed.text.size() && is_blank(echoed.text[echoed.at])) {
        ++echoed.at;
    }
}

// Whether the next `bits` echoed bits are the high bits of the hex digit `value`.
bool echoes(Echoed& echoed, int value, std::uint64_t bits)
{
    for (std::uint64_t bit = 0; bit < bits; ++bit) {
        skip_blanks(echoed);
        if (echoed.at == echoed.text.size() ||
            echoed.text[echoed.at] != ((value >> (3 - bit)) & 1 ? '1' : '0')) {
            return false;
        }
        ++echoed.at;
    }
    return true;
}

// The bits of a row as one number (FNV-1a over its count and its bits), the
// same whichever form printed them; 0 for a row that does not read.
std::uint64_t fingerprint(const Rtl433Row& row)
{
    std::string_view text;
    long long count = 0;
    if (!row.broken.empty() || !count_of(row, text, count)) {
        return 0;
    }
    Echoed echoed;  // the bits behind a bit buffer's ':'
    if (row.echo) {
        const std::size_t colon = text.find(':');
        if (colon != std::string_view::npos) {
            echoed.text = text.substr(colon + 1);
            text = text.substr(0, colon);
        }
    }
    std::uint64_t hash = 14695981039346656037ULL;
    const auto mix = [&hash](std::uint64_t value) {
        hash ^= value;
        hash *= 1099511628211ULL;
    };
    mix(static_cast<std::uint64_t>(count));
    auto left = static_cast<std::uint64_t>(count);
    for (const char c : text) {
        if (left == 0) {
            break;
        }
        if (is_blank(c)) {
            continue;
        }
        const int value = hex_value(c);
        // The bits of the last digit past the count are left out; the bits
        // behind the ':' must repeat the hex's, as a row that reads.
        const std::uint64_t bits = left < 4 ? left : 4;
        if (value < 0 || (!echoed.text.empty() && !echoes(echoed, value, bits))) {
            return 0;
        }
        mix(static_cast<std::uint64_t>(value) >> (4 - bits));
        left -= bits;
    }
    skip_blanks(echoed);
    if (left != 0 || echoed.at != echoed.text.size()) {
        return 0;
    }
    return hash == 0 ? 1 : hash;
}

// Takes one stand-in of `print` away; false where there is none.
bool take_stand_in(Rtl433Reader& reader, std::uint64_t print)
{
    for (std::uint32_t i = 0; i < reader.stand_in_count; ++i) {
        if (reader.stand_ins[i] == print) {
            for (std::uint32_t j = i + 1; j < reader.stand_in_count; ++j) {
                reader.stand_ins[j - 1] = reader.stand_ins[j];
            }
            --reader.stand_in_count;
            return true;
        }
    }
    return false;
}

void add_stand_in(Rtl433Reader& reader, std::uint64_t print)
{
    if (reader.stand_in_count == Rtl433Reader::STAND_INS) {
        take_stand_in(reader, reader.stand_ins[0]);
    }
    reader.stand_ins[reader.stand_in_count++] = print;
}

// Keeps the decoded rows that no bit buffer stood in for; returns their number.
std::size_t drop_stood_in(Rtl433Reader& reader, std::span<Rtl433Row> rows, Rtl433Line& result)
{
    std::size_t kept = 0;
    for (const Rtl433Row& row : rows) {
        const std::uint64_t print = fingerprint(row);
        if (print != 0 && reader.stand_in_count > 0 && take_stand_in(reader, print)) {
            result.echo_passed = true;
            continue;
        }
        rows[kept++] = row;
    }
    return kept;
}

// Whether a bit-buffer row is the same buffer printed again; keeps track
// of the buffers.
bool repeats_last_buffer(Rtl433Reader& reader, const Rtl433Row& row)
{
    const std::size_t index = row.row - 1;
    if (index == 0 && reader.block_rows > 0) {
        // A buffer printed without its heading.
        reader.last_block = reader.block;
        reader.last_block_rows = reader.block_rows;
        reader.block_rows = 0;
        reader.block_repeats = true;
    }
    if (index != reader.block_rows || index >= Rtl433Reader::BLOCK_ROWS) {
        reader.block_repeats = false;
        return false;
    }
    const std::uint64_t print = fingerprint(row);
    reader.block[index] = print;
    ++reader.block_rows;
    reader.block_repeats = reader.block_repeats && print != 0 && index < reader.last_block_rows &&
                           reader.last_block[index] == print;
    return reader.block_repeats;
}

bool starts_with(std::string_view text, std::string_view start)
{
    return text.substr(0, start.size()) == start;
}

// Whether a line that starts with '{' is a line under the CSV header, its
// first column one of rtl_433's codes ("{N}HEX"), rather than JSON: it has
// the header's columns and does not read as JSON, whole or cut short.
bool csv_line_not_json(const Rtl433Reader& reader, std::string_view line)
{
    if (reader.csv_columns == 0 || csv_fields(line) != reader.csv_columns) {
        return false;
    }
    Collect none;
    std::array<Rtl433Value, RTL433_LEVELS> levels{};
    const JsonLine json = read_json(line, 0, none, levels);
    return !json.parsed && json.end < line.size();
}

// A line under the CSV header: its rows, written where they fit.
bool read_csv_rows(const Rtl433Reader& reader, std::string_view line, Collect& into,
                   Rtl433Line& result)
{
    if (reader.csv_columns == 0 || !read_csv_line(reader, line, into, result)) {
        return false;
    }
    if (into.count <= into.rows.size()) {
        into.count = 0;
        into.write = true;
        result.levels = {};
        read_csv_line(reader, line, into, result);
    }
    return true;
}

// A "codes" line: its rows, written where they fit.
bool read_codes_rows(std::string_view line, std::size_t start, Collect& into)
{
    if (!read_codes_line(line, start, into)) {
        return false;
    }
    if (into.count <= into.rows.size()) {
        into.count = 0;
        into.write = true;
        read_codes_line(line, start, into);
    }
    return true;
}

// A bit buffer's row, written where it fits: it stands in for decoded rows
// until they are seen, and gives none where its buffer is printed again.
bool read_bit_buffer_rows(const Rtl433Reader& reader, Rtl433Reader& next, std::string_view line,
                          std::size_t start, Collect& into, Rtl433Line& result)
{
    if (!read_bit_buffer_line(line, start, into)) {
        return false;
    }
    result.form = Rtl433Form::bit_buffer;
    if (into.count <= into.rows.size()) {
        into.count = 0;
        into.write = true;
        read_bit_buffer_line(line, start, into);
        if (reader.decoded_seen || repeats_last_buffer(next, into.rows[0])) {
            result.echo_passed = true;
            into.count = 0;
        } else {
            const std::uint64_t print = fingerprint(into.rows[0]);
            if (print != 0) {
                add_stand_in(next, print);
            }
        }
    }
    return true;
}

// A line without rows that tells where bit buffers start again: a bit
// buffer's heading, or a new package. (Once decoded output was seen, bit
// buffers give no rows, and neither matters: the reader stays as it is.)
bool read_buffer_boundary(const Rtl433Reader& reader, Rtl433Reader& next, std::string_view text)
{
    if (reader.decoded_seen) {
        return false;
    }
    if (text.find("bitbuffer:: Number of rows:") != std::string_view::npos) {
        // The rows after it are a new print.
        next.last_block = next.block;
        next.last_block_rows = next.block_rows;
        next.block_rows = 0;
        next.block_repeats = true;
        return true;
    }
    if (starts_with(text, "Detected ") || starts_with(text, "Pulse data:") ||
        starts_with(text, "Analyzing pulses")) {
        // A buffer like the last one is a transmission again.
        next.last_block_rows = 0;
        next.block_rows = 0;
        return true;
    }
    return false;
}

}  // namespace

std::string_view rtl433_level_name(Rtl433Level level)
{
    const auto index = static_cast<std::size_t>(level);
    return index < RTL433_LEVELS ? LEVEL_NAMES[index] : std::string_view();
}

Rtl433Line rtl433_read_line(Rtl433Reader& reader, std::string_view line, std::span<Rtl433Row> rows)
{
    Rtl433Line result;
    // A first pass counts; where the rows fit, a second writes them, and
    // only then does the reader learn from the line.
    Collect into{rows, false, 0};
    std::size_t start = 0;
    while (start < line.size() && is_blank(line[start])) {
        ++start;
    }
    const std::string_view text = line.substr(start);
    Rtl433Reader next = reader;
    if (!text.empty() && text.front() == '{') {
        // JSON, or a CSV line whose first column is rtl_433's codes.
        if (!csv_line_not_json(reader, line)) {
            read_json_line(next, line, into, result);
        } else {
            read_csv_rows(reader, line, into, result);
        }
    } else if (read_codes_rows(line, start, into)) {
        result.form = Rtl433Form::codes;
        next.decoded_seen = true;
    } else if (!text.empty() && text.front() == '[') {
        read_bit_buffer_rows(reader, next, line, start, into, result);
    } else if (read_buffer_boundary(reader, next, text)) {
        // No rows.
    } else if (read_csv_header(next, line)) {
        result.form = Rtl433Form::csv_header;
        next.decoded_seen = true;
    } else {
        read_csv_rows(reader, line, into, result);
    }
    result.rows = into.count;
    if (into.count > rows.size()) {
        result.too_small = true;
        return result;
    }
    if (result.form == Rtl433Form::json || result.form == Rtl433Form::codes ||
        result.form == Rtl433Form::csv) {
        // (Each form has told the reader that decoded output was seen; a
        // JSON line that does not parse has not.)
        result.rows = drop_stood_in(next, rows.first(into.count), result);
    }
    reader = next;
    return result;
}

}  // namespace radioframe
