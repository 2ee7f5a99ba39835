/*
 * Converts one input on a single thread: next_block supplies runs of whole lines, take_record cuts
 * them into records, and convert_record puts each result in input.out. Line number, status and
 * tally build up in input. A verdict's message is reported and the loop goes on; exhausted memory
 * ends the input.
 */
#include "serial.hpp"

#include <algorithm>
#include <cerrno>
#include <new>

#include "convert.hpp"
#include "messages.hpp"
#include "records.hpp"
#include "stop.hpp"

namespace cli::serial {
namespace {

// Characters asked for in one read: a block that stays in the cache.
constexpr std::size_t BLOCK = 256 * 1024;

}  // namespace

void convert(Input& input, std::FILE* file)
{
    RecordReader reader = open_records(file, BLOCK);
    // Two buffers take turns, since next_block copies the unfinished line out of the previous one:
    // turns 0, 1, 2 use text[0], text[1], text[0].
    PageBuffer text[2];
    Workspace workspace;
    std::string_view lines;
    for (std::size_t turn = 0; input.out.error == 0 && !stop::requested(); ++turn) {
        try {
            if (!next_block(reader, text[turn % 2], lines)) {
                break;
            }
        } catch (const std::bad_alloc&) {
            messages::report(input.messages, input.name, input.line + 1, OUT_OF_MEMORY);
            input.status = STATUS_TROUBLE;
            return;
        }
        if (lines.empty()) {
            sink_flush(input.out);  // the next read waits
            continue;
        }
        for (std::string_view record; take_record(lines, record) && input.out.error == 0;) {
            const RecordPlace place = {input.name, input.name_json, ++input.line};
            const std::size_t mark = input.out.used;
            try {
                const Verdict verdict =
                    convert_record(input.settings, record, place, workspace, input.out);
                if (!verdict.message.empty()) {
                    messages::report(input.messages, input.name, input.line, verdict.message);
                }
                input.status =
                    std::max(input.status, status_of(verdict.outcome, input.settings.kind));
                tally_add(input.tally, verdict.tally);
            } catch (const std::bad_alloc&) {
                // Drops what the failed record added past mark; min never raises used if it
                // already stands lower.
                input.out.used = std::min(input.out.used, mark);
                messages::report(input.messages, input.name, input.line, OUT_OF_MEMORY);
                input.status = STATUS_TROUBLE;
                return;
            }
            sink_end_record(input.out);
        }
    }
    // A failed read also ends the loop, so it is told from a plain end only here.
    if (reader.error != 0 && !stop::requested()) {
        messages::report_file(input.messages, input.name, reader.error);
        input.status = STATUS_TROUBLE;
    }
}

}  // namespace cli::serial
