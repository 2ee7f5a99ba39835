#include "messages.hpp"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <limits>
#include <span>

namespace cli::messages {
namespace {

// The code of a record whose text stands in the spilled list.
constexpr std::uint8_t SPILLED = 255;

void put_u32(Sink& sink, std::uint32_t value)
{
    std::memcpy(sink_space(sink, sizeof value).data(), &value, sizeof value);
    sink_commit(sink, sizeof value);
}

std::uint32_t get_u32(const char* at)
{
    std::uint32_t value = 0;
    std::memcpy(&value, at, sizeof value);
    return value;
}

std::string_view text_at(const Notes& notes, std::uint32_t at)
{
    const char* const texts = notes.texts.buffer.memory.get();
    return {texts + at + sizeof(std::uint32_t), get_u32(texts + at)};
}

void put_number(Sink& sink, std::size_t number)
{
    const std::span<char> space = sink_space(sink, std::numeric_limits<std::size_t>::digits10 + 1);
    const auto [end, error] = std::to_chars(space.data(), space.data() + space.size(), number);
    sink_commit(sink, static_cast<std::size_t>(end - space.data()));
}

}  // namespace

void report(Sink& messages, std::string_view name, std::size_t line, std::string_view message)
{
    for (std::string_view rest = message; !rest.empty();) {
        const std::string_view one = rest.substr(0, rest.find('\n'));
        sink_write(messages, "radioframe: ");
        sink_write(messages, name);
        if (line > 0) {
            sink_put(messages, ':');
            put_number(messages, line);
        }
        sink_write(messages, one);
        sink_put(messages, '\n');
        rest.remove_prefix(std::min(rest.size(), one.size() + 1));
    }
    sink_end_record(messages);
}

void report_input(Sink& messages, std::string_view name, std::string_view message)
{
    sink_write(messages, "radioframe: ");
    sink_write(messages, name);
    sink_write(messages, ": ");
    sink_write(messages, message);
    sink_put(messages, '\n');
    sink_end_record(messages);
}

void report_file(Sink& messages, std::string_view name, int error)
{
    report_input(messages, name, std::strerror(error));
}

void note(Notes& notes, std::size_t index, std::string_view message)
{
    // The records before it had none.
    if (notes.codes.used < index) {
        const std::size_t gap = index - notes.codes.used;
        std::memset(sink_space(notes.codes, gap).data(), 0, gap);
        sink_commit(notes.codes, gap);
    }
    std::uint8_t code = 0;
    for (const std::uint8_t recent : notes.recent) {
        if (recent != 0 && text_at(notes, notes.table[recent - 1U]) == message) {
            code = recent;
        }
    }
    const auto at = static_cast<std::uint32_t>(notes.texts.used);
    if (code == 0) {
        message = message.substr(0, std::min<std::size_t>(message.size(), UINT32_MAX));
        put_u32(notes.texts, static_cast<std::uint32_t>(message.size()));
        sink_write(notes.texts, message);
        if (notes.kept < notes.table.size()) {
            notes.table[notes.kept++] = at;
            code = static_cast<std::uint8_t>(notes.kept);
            notes.recent[notes.next_recent++ % notes.recent.size()] = code;
        } else {
            code = SPILLED;
            put_u32(notes.spilled, at);
        }
    }
    sink_put(notes.codes, static_cast<char>(code));
}

void report_notes(Sink& messages, std::string_view name, std::size_t first_line, Notes& notes)
{
    const auto* const codes =
        reinterpret_cast<const std::uint8_t*>(notes.codes.buffer.memory.get());
    std::size_t spilled = 0;
    for (std::size_t index = 0; index < notes.codes.used; ++index) {
        const std::uint8_t code = codes[index];
        if (code == 0) {
            continue;
        }
        std::uint32_t at = 0;
        if (code == SPILLED) {
            at = get_u32(notes.spilled.buffer.memory.get() + spilled);
            spilled += sizeof at;
        } else {
            at = notes.table[code - 1U];
        }
        report(messages, name, first_line + index + 1, text_at(notes, at));
    }
    notes.codes.used = 0;
    notes.texts.used = 0;
    notes.spilled.used = 0;
    notes.kept = 0;
    notes.recent = {};
}

}  // namespace cli::messages
