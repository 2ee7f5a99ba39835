#include "json.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>

namespace cli::quoting {
namespace {

// The length of the C1 control character that starts at text[i] as UTF-8
// (U+0080 to U+009F, two bytes), or 0.
std::size_t c1_control_at(std::string_view text, std::size_t i)
{
    return i + 1 < text.size() && static_cast<unsigned char>(text[i]) == 0xC2 &&
                   static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
                   static_cast<unsigned char>(text[i + 1]) <= 0x9F
               ? 2
               : 0;
}

bool is_control(unsigned char c) { return c < 0x20 || c == 0x7F; }

}  // namespace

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

std::string shown_name(std::string_view name)
{
    bool plain = true;
    for (std::size_t i = 0; i < name.size() && plain; ++i) {
        plain = !is_control(static_cast<unsigned char>(name[i])) && c1_control_at(name, i) == 0;
    }
    if (plain) {
        return std::string(name);
    }
    std::string shown = "\"";
    for (std::size_t i = 0; i < name.size(); ++i) {
        const auto c = static_cast<unsigned char>(name[i]);
        const std::size_t c1 = c1_control_at(name, i);
        if (c == '"' || c == '\\') {
            shown += '\\';
            shown += static_cast<char>(c);
        } else if (c == '\n') {
            shown += "\\n";
        } else if (c == '\t') {
            shown += "\\t";
        } else if (c == '\r') {
            shown += "\\r";
        } else if (is_control(c) || c1 > 0) {
            for (std::size_t k = 0; k < std::max<std::size_t>(c1, 1); ++k) {
                std::array<char, 5> escape{};
                std::snprintf(escape.data(), escape.size(), "\\x%02x",
                              static_cast<unsigned>(static_cast<unsigned char>(name[i + k])));
                shown += escape.data();
            }
            i += c1 > 0 ? c1 - 1 : 0;
        } else {
            shown += static_cast<char>(c);
        }
    }
    shown += '"';
    return shown;
}

}  // namespace cli::quoting
