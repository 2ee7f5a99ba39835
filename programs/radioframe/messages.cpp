#include "messages.hpp"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <limits>

namespace cli::messages {
namespace {

// A note: the record's index and the message's length, then the message,
// unless the length is SAME: the text of the note before.
constexpr std::uint32_t SAME = std::numeric_limits<std::uint32_t>::max();

struct NoteHead {
    std::uint64_t index;
    std::uint32_t length;
};

void put_number(Sink& sink, std::size_t number)
{
    const std::span<char> space = sink_space(sink, std::numeric_limits<std::size_t>::digits10 + 1);
    const auto [end, error] = std::to_chars(space.data(), space.data() + space.size(), number);
    sink_commit(sink, static_cast<std::size_t>(end - space.data()));
}

}  // namespace

void report(Sink& messages, std::string_view name, std::size_t line, std::string_view message)
{
    sink_write(messages, "radioframe: ");
    sink_write(messages, name);
    sink_put(messages, ':');
    put_number(messages, line);
    sink_write(messages, ": ");
    sink_write(messages, message);
    sink_put(messages, '\n');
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
    const bool same = notes.held.used > 0 &&
                      std::string_view(notes.held.buffer.memory.get() + notes.last_text,
                                       notes.last_size) == message;
    message = message.substr(0, std::min<std::size_t>(message.size(), SAME - 1));
    const NoteHead head = {index, same ? SAME : static_cast<std::uint32_t>(message.size())};
    const std::size_t size = sizeof head + (same ? 0 : message.size());
    const std::span<char> space = sink_space(notes.held, size);
    std::memcpy(space.data(), &head, sizeof head);
    if (!same) {
        std::memcpy(space.data() + sizeof head, message.data(), message.size());
        notes.last_text = notes.held.used + sizeof head;
        notes.last_size = message.size();
    }
    sink_commit(notes.held, size);
}

void report_notes(Sink& messages, std::string_view name, std::size_t first_line, Notes& notes)
{
    const char* const text = notes.held.buffer.memory.get();
    std::string_view message;
    for (std::size_t at = 0; at < notes.held.used;) {
        NoteHead head{};
        std::memcpy(&head, text + at, sizeof head);
        at += sizeof head;
        if (head.length != SAME) {
            message = std::string_view(text + at, head.length);
            at += head.length;
        }
        report(messages, name, first_line + head.index + 1, message);
    }
    notes.held.used = 0;
}

}  // namespace cli::messages
