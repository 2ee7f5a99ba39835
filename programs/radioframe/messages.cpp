#include "messages.hpp"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <limits>
#include <span>

namespace cli::messages {
namespace {

// A note: the record's index in its run and where its text stands. (A
// run of records is a range of a file, a few hundred KiB, and its texts
// take less than the messages they stand for.)
struct NoteHead {
    std::uint32_t index;
    std::uint32_t text_at;  // where the text's length stands, then the text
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
    const char* const texts = notes.texts.buffer.memory.get();
    const auto kept = std::find_if(notes.recent.begin(), notes.recent.end(), [&](const auto& text) {
        return text.size == message.size() && notes.texts.used > 0 &&
               std::string_view(texts + text.at + sizeof(std::uint32_t), text.size) == message;
    });
    Notes::Text text = kept != notes.recent.end() ? *kept : Notes::Text{};
    if (kept == notes.recent.end()) {
        text = {notes.texts.used, std::min<std::size_t>(message.size(), UINT32_MAX)};
        const auto size = static_cast<std::uint32_t>(text.size);
        sink_write(notes.texts, std::string_view(reinterpret_cast<const char*>(&size), sizeof size));
        sink_write(notes.texts, message.substr(0, text.size));
        notes.recent[notes.next_recent++ % notes.recent.size()] = text;
    }
    const NoteHead head = {static_cast<std::uint32_t>(index), static_cast<std::uint32_t>(text.at)};
    const std::span<char> space = sink_space(notes.held, sizeof head);
    std::memcpy(space.data(), &head, sizeof head);
    sink_commit(notes.held, sizeof head);
}

void report_notes(Sink& messages, std::string_view name, std::size_t first_line, Notes& notes)
{
    const char* const held = notes.held.buffer.memory.get();
    const char* const texts = notes.texts.buffer.memory.get();
    for (std::size_t at = 0; at < notes.held.used; at += sizeof(NoteHead)) {
        NoteHead head{};
        std::memcpy(&head, held + at, sizeof head);
        std::uint32_t size = 0;
        std::memcpy(&size, texts + head.text_at, sizeof size);
        report(messages, name, first_line + head.index + 1,
               std::string_view(texts + head.text_at + sizeof size, size));
    }
    notes.held.used = 0;
    notes.texts.used = 0;
    notes.recent = {};
}

}  // namespace cli::messages
