#include "stream.hpp"

#include <array>
#include <cerrno>
#include <cstring>
#include <span>
#include <string>
#include <utility>

#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include "inspect.hpp"
#include "json.hpp"
#include "radioframe/bittext.hpp"
#include "records.hpp"
#include "rows.hpp"
#include "run.hpp"
#include "scan.hpp"
#include "stop.hpp"

namespace rf = radioframe;

namespace cli {
namespace {

// Bytes asked for in one read; a pipe gives what it has at once.
constexpr std::size_t STREAM_BLOCK = 64 * 1024;

// Whether a read of `file`, a pipe or a terminal, would wait for its writer now.
bool would_wait(std::FILE* file)
{
    pollfd ready = {fileno(file), POLLIN, 0};
    return poll(&ready, 1, 0) == 0;
}

}  // namespace

int scan_stream(const RecordSettings& options, std::FILE* input, std::string_view name, Sink& out,
                std::FILE* err, Tally& tally)
{
    const rf::BitForm form = options.from == Source::unpacked ? rf::BitForm::unpacked
                             : options.from == Source::packed ? rf::BitForm::packed
                                                              : rf::BitForm::text;
    const std::string file_json = quoting::json_string(name);
    // Messages and rows show the name as a terminal may show it.
    const std::string shown = quoting::shown_name(name);
    name = shown;
    const RecordPlace place = {name, file_json, 0, 0};
    // A pipe, a socket or a terminal: the writer is live, and what was
    // found is written out before a read that waits for more.
    struct stat kind {};
    const bool live = fileno(input) >= 0 && fstat(fileno(input), &kind) == 0 &&
                      !S_ISREG(kind.st_mode) && !S_ISBLK(kind.st_mode);
    rf::FrameScanner scanner;
    rf::scan_start(scanner, scan_settings(options), form);
    rf::ScannedFrame frame;
    Tally counts;
    counts.records = 1;
    // Frames go out in blocks, as records do, so memory stays flat whatever
    // the output is; and every frame found is written even after a stop.
    const bool kept_before = std::exchange(out.kept_on_stop, true);
    const auto report_frames = [&] {
        while (rf::scan_next(scanner, frame) == rf::ScanStep::frame) {
            write_scanned_frame(options, place, frame, out, counts);
            sink_end_record(out);
        }
    };

    std::array<std::uint8_t, STREAM_BLOCK> piece{};
    // Bit text: where the reading stands, for a message, and whether one was given.
    rf::BitTextReader reader;
    int error = 0;
    int status = STATUS_OK;
    // Whether the last read gave less than it asked for: it took all the writer had.
    bool caught_up = false;
    for (;;) {
        if (out.used > 0 && live && (caught_up || would_wait(input))) {
            sink_flush(out);
            if (out.error != 0) {
                break;
            }
        }
        const std::size_t got = read_some(input, piece.data(), piece.size(), error);
        caught_up = got < piece.size();
        if (got == 0) {
            break;
        }
        std::span<const std::uint8_t> bits(piece.data(), got);
        if (form == rf::BitForm::text) {
            // Keep the bits, in place; white space and line ends go.
            const bool reported = reader.refused;
            bits = bits.first(rf::read_bit_text(bits, piece, reader));
            if (reader.refused && !reported) {
                // After the frames before it, wherever the two outputs go.
                sink_flush(out);
                std::fprintf(err, "radioframe: %.*s:%llu:%llu: not a bit %s\n",
                             static_cast<int>(name.size()), name.data(),
                             static_cast<unsigned long long>(reader.refused_line),
                             static_cast<unsigned long long>(reader.refused_column),
                             quoted(static_cast<char>(reader.refused_byte)).c_str());
                status = STATUS_RECORDS;
                ++counts.malformed;
            }
        }
        rf::scan_feed(scanner, bits);
        report_frames();
        if (out.error != 0 || stop::requested()) {
            break;
        }
    }
    if (stop::requested()) {
        // The frames found so far are written; the one the stop cut is not
        // reported, since its bits were still coming.
        sink_flush(out);
    } else {
        rf::scan_finish(scanner);
        report_frames();
    }
    counts.turned_away = rf::scan_turned_away(scanner);
    out.kept_on_stop = kept_before;
    if (counts.ok + counts.bad + counts.truncated == 0) {
        counts.without_frame = 1;
    }
    tally_add(tally, counts);
    if (error != 0 && !stop::requested()) {
        std::fprintf(err, "radioframe: %.*s: %s\n", static_cast<int>(name.size()), name.data(),
                     std::strerror(error));
        return STATUS_TROUBLE;
    }
    return status;
}

}  // namespace cli
