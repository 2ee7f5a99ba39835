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

// Whether `input` is a pipe, a socket or a terminal: its writer is live, and
// what was found is written out before a read that waits for more.
bool is_live(std::FILE* input)
{
    struct stat kind {};
    return fileno(input) >= 0 && fstat(fileno(input), &kind) == 0 && !S_ISREG(kind.st_mode) &&
           !S_ISBLK(kind.st_mode);
}

// One stream being scanned: where its frames are written and counted.
struct StreamScan {
    const RecordSettings& options;
    RecordPlace place;
    Sink& out;
    std::FILE* err;
    rf::FrameScanner scanner;
    rf::BitTextReader reader;  // bit text: where the reading stands, for a message
    Tally counts;
    int status = STATUS_OK;
};

// Writes every frame the scanner has found so far, each a record of its own.
void report_frames(StreamScan& scan)
{
    rf::ScannedFrame frame;
    while (rf::scan_next(scan.scanner, frame) == rf::ScanStep::frame) {
        write_scanned_frame(scan.options, scan.place, frame, scan.out, scan.counts);
        sink_end_record(scan.out);
    }
}

// Keeps the bits of `bits`, a piece of bit text read into `piece`, in place:
// white space and line ends go. The first character that is no bit is
// reported once, after the frames before it, wherever the two outputs go.
void keep_bits(StreamScan& scan, std::span<const std::uint8_t>& bits, std::span<std::uint8_t> piece)
{
    const bool reported = scan.reader.refused;
    bits = bits.first(rf::read_bit_text(bits, piece, scan.reader));
    if (scan.reader.refused && !reported) {
        sink_flush(scan.out);
        const std::string_view name = scan.place.file;
        std::fprintf(scan.err, "radioframe: %.*s:%llu:%llu: not a bit %s\n",
                     static_cast<int>(name.size()), name.data(),
                     static_cast<unsigned long long>(scan.reader.refused_line),
                     static_cast<unsigned long long>(scan.reader.refused_column),
                     quoted(static_cast<char>(scan.reader.refused_byte)).c_str());
        scan.status = STATUS_RECORDS;
        ++scan.counts.malformed;
    }
}

// Reads `input` to its end, an output error or a stop, feeding the scanner
// and writing the frames it finds. Returns the errno of a failed read, or 0.
int read_stream(StreamScan& scan, std::FILE* input)
{
    std::array<std::uint8_t, STREAM_BLOCK> piece{};
    const bool live = is_live(input);
    int error = 0;
    // Whether the last read gave less than it asked for: it took all the writer had.
    bool caught_up = false;
    for (;;) {
        if (scan.out.used > 0 && live && (caught_up || would_wait(input))) {
            sink_flush(scan.out);
            if (scan.out.error != 0) {
                break;
            }
        }
        const std::size_t got = read_some(input, piece.data(), piece.size(), error);
        caught_up = got < piece.size();
        if (got == 0) {
            break;
        }
        std::span<const std::uint8_t> bits(piece.data(), got);
        if (scan.scanner.form == rf::BitForm::text) {
            keep_bits(scan, bits, piece);
        }
        rf::scan_feed(scan.scanner, bits);
        report_frames(scan);
        if (scan.out.error != 0 || stop::requested()) {
            break;
        }
    }
    return error;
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
    StreamScan scan{options, {shown, file_json, 0, 0}, out, err, {}, {}, {}};
    rf::scan_start(scan.scanner, scan_settings(options), form);
    scan.counts.records = 1;
    // Frames go out in blocks, as records do, so memory stays flat whatever
    // the output is; and every frame found is written even after a stop.
    const bool kept_before = std::exchange(out.kept_on_stop, true);
    const int error = read_stream(scan, input);
    if (stop::requested()) {
        // The frames found so far are written; the one the stop cut is not
        // reported, since its bits were still coming.
        sink_flush(out);
    } else {
        rf::scan_finish(scan.scanner);
        report_frames(scan);
    }
    Tally& counts = scan.counts;
    counts.turned_away = rf::scan_turned_away(scan.scanner);
    out.kept_on_stop = kept_before;
    if (counts.ok + counts.bad + counts.truncated == 0) {
        counts.without_frame = 1;
    }
    tally_add(tally, counts);
    if (error != 0 && !stop::requested()) {
        std::fprintf(err, "radioframe: %.*s: %s\n", static_cast<int>(shown.size()), shown.data(),
                     std::strerror(error));
        return STATUS_TROUBLE;
    }
    return scan.status;
}

}  // namespace cli
