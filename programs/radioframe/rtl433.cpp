#include "rtl433.hpp"

#include <cstddef>

namespace cli {
namespace {

bool is_blank(char c) { return c == ' ' || c == '\t'; }

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// A JSON text read from its start: just enough of JSON to find the top
// level's "rows" and "codes" and step over everything else.
struct Json {
    std::string_view text;
    std::size_t at = 0;
    bool failed = false;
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
        return false;
    }
    content = json.text.substr(content_at, json.at - content_at);
    ++json.at;
    return true;
}

// A number: its value when it is a whole number that fits, otherwise -1.
bool read_number(Json& json, long long& value)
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
        json.at = start;
        return false;
    }
    if (!whole || value >= 1000000000) {
        value = -1;
    }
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
    if (json.text.substr(json.at, word.size()) == word) {
        json.at += word.size();
        return true;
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
    return skip_word(json, "true") || skip_word(json, "false") || skip_word(json, "null") ||
           read_number(json, number);
}

// One entry of "rows": an object with "len" and "data".
bool read_row(Json& json, LineRow& row)
{
    if (!take(json, '{')) {
        // Not an object: a row without its fields.
        row.at = json.at;
        row.broken = "a row of rtl_433's JSON is an object with \"len\" and \"data\"";
        return skip_value(json, 1);
    }
    bool has_data = false;
    row.json_length = -1;
    row.at = json.at;
    if (!take(json, '}')) {
        do {
            std::string_view key;
            std::size_t key_at = 0;
            if (!read_string(json, key, key_at) || !take(json, ':')) {
                return false;
            }
            long long value = 0;
            if (key == "len" && read_number(json, value)) {
                row.json_length = value;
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

void read_json(std::string_view line, std::vector<LineRow>& rows)
{
    Json json{line};
    std::vector<LineRow> from_rows;
    std::vector<LineRow> from_codes;
    const auto broken = [&] {
        rows.clear();
        LineRow row;
        row.row = 1;
        row.at = json.at;
        row.broken = "rtl_433's JSON line does not parse here";
        rows.push_back(row);
    };
    if (!take(json, '{')) {
        broken();
        return;
    }
    if (!take(json, '}')) {
        do {
            std::string_view key;
            std::size_t key_at = 0;
            if (!read_string(json, key, key_at) || !take(json, ':')) {
                broken();
                return;
            }
            if ((key == "rows" || key == "codes") && take(json, '[')) {
                std::vector<LineRow>& list = key == "rows" ? from_rows : from_codes;
                list.clear();
                if (!take(json, ']')) {
                    do {
                        LineRow row;
                        row.row = list.size() + 1;
                        bool read = false;
                        if (key == "rows") {
                            read = read_row(json, row);
                        } else if (peek(json, '"')) {
                            read = read_string(json, row.text, row.at);
                        } else if (peek(json, '{')) {
                            // rtl_433 writes the code of an empty row unquoted: {0}.
                            row.at = json.at;
                            const std::size_t close = line.find('}', json.at);
                            read = close != std::string_view::npos;
                            if (read) {
                                row.text = line.substr(row.at, close + 1 - row.at);
                                json.at = close + 1;
                            }
                        } else {
                            row.at = json.at;
                            row.broken = "an entry of rtl_433's \"codes\" is a string {N}HEX";
                            read = skip_value(json, 1);
                        }
                        if (!read) {
                            broken();
                            return;
                        }
                        list.push_back(row);
                    } while (take(json, ','));
                    if (!take(json, ']')) {
                        broken();
                        return;
                    }
                }
            } else if (!skip_value(json, 1)) {
                broken();
                return;
            }
        } while (take(json, ','));
        if (!take(json, '}')) {
            broken();
            return;
        }
    }
    skip_space(json);
    if (json.at != line.size()) {
        broken();
        return;
    }
    rows = from_rows.empty() ? from_codes : from_rows;
}

}  // namespace

void rtl433_rows(std::string_view line, std::vector<LineRow>& rows)
{
    rows.clear();
    std::size_t start = 0;
    while (start < line.size() && is_blank(line[start])) {
        ++start;
    }
    const std::string_view text = line.substr(start);
    if (!text.empty() && text.front() == '{') {
        read_json(line, rows);
        return;
    }
    // "codes", blanks, ':' and the list.
    if (text.substr(0, 5) == "codes") {
        std::size_t i = 5;
        while (i < text.size() && is_blank(text[i])) {
            ++i;
        }
        if (i == text.size() || text[i] != ':') {
            return;
        }
        std::size_t from = start + i + 1;
        for (std::size_t row = 1;; ++row) {
            const std::size_t comma = line.find(',', from);
            const std::size_t end = comma == std::string_view::npos ? line.size() : comma;
            add_row(rows, row, line.substr(from, end - from), from);
            if (comma == std::string_view::npos) {
                return;
            }
            from = comma + 1;
        }
    }
    // "[NN]", blanks and the row from its '{' on.
    if (!text.empty() && text.front() == '[') {
        std::size_t i = 1;
        std::size_t number = 0;
        for (; i < text.size() && is_digit(text[i]) && i < 8; ++i) {
            number = 10 * number + static_cast<std::size_t>(text[i] - '0');
        }
        if (i == 1 || i == text.size() || text[i] != ']') {
            return;
        }
        ++i;
        while (i < text.size() && is_blank(text[i])) {
            ++i;
        }
        if (i == text.size() || text[i] != '{') {
            return;
        }
        add_row(rows, number + 1, text.substr(i), start + i);
        rows.back().echo = true;
    }
}

}  // namespace cli
