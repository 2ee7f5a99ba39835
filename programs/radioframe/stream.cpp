#include "stream.hpp"

#include <array>
#include <cerrno>
#include <cstring>
#include <span>
#include <string>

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

// Whether what is written to `file` should go out at once: a pipe, a
// socket or a terminal, where a reader waits for it.
bool flushes_at_once(std::FILE* file)
{
    if (file == nullptr || fileno(file) < 0) {
        return false;
    }
    struct stat status {};
    const int fd = fileno(file);
    return isatty(fd) == 1 ||
           (fstat(fd, &status) == 0 && (S_ISFIFO(status.st_mode) || S_ISSOCK(status.st_mode)));
}

}  // namespace

int scan_stream(const Options& options, std::FILE* input, std::string_view name, Sink& out,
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
    const bool at_once = flushes_at_once(out.file);
    rf::FrameScanner scanner;
    rf::scan_start(scanner, scan_settings(options), form);
    rf::ScannedFrame frame;
    Tally counts;
    counts.records = 1;
    const auto report_frames = [&] {
        bool any = false;
        while (rf::scan_next(scanner, frame) == rf::ScanStep::frame) {
            write_scanned_frame(options, place, frame, out, counts);
            any = true;
        }
        return any;
    };

    std::array<std::uint8_t, STREAM_BLOCK> piece{};
    // Bit text: where the reading stands, for a message, and whether one was given.
    rf::BitTextReader reader;
    int error = 0;
    int status = STATUS_OK;
    for (;;) {
        const std::size_t got = read_some(input, piece.data(), piece.size(), error);
        if (got == 0) {
            break;
        }
        std::span<const std::uint8_t> bits(piece.data(), got);
        if (form == rf::BitForm::text) {
            // Keep the bits, in place; white space and line ends go.
            const bool reported = reader.refused;
            bits = bits.first(rf::read_bit_text(bits, piece, reader));
            if (reader.refused && !reported) {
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
        if (report_frames() && at_once) {
            sink_flush(out);
        }
        if (out.error != 0 || stop::requested()) {
            break;
        }
    }
    rf::scan_finish(scanner);
    report_frames();
    counts.turned_away = rf::scan_turned_away(scanner);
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
