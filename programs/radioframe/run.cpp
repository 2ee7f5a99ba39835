#include "run.hpp"

#include <algorithm>
#include <cerrno>
#include <string>
#include <utility>

#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include "formats.hpp"
#include "io/ranges.hpp"
#include "io/serial.hpp"
#include "io/stop.hpp"
#include "io/stream.hpp"
#include "json.hpp"
#include "messages.hpp"

namespace cli {
namespace {

// The processors this process may run on, not all the machine has.
std::size_t usable_cpus()
{
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    const int count = sched_getaffinity(0, sizeof allowed, &allowed) == 0 ? CPU_COUNT(&allowed) : 1;
    return static_cast<std::size_t>(std::max(count, 1));
}

// Whether `fd`, a regular file with `status`, is the file that `out` writes
// to, with something left to read: converting it would read its own output.
bool is_output_file(int fd, const struct stat& status, const Sink& out)
{
    struct stat out_status {};
    const int out_fd = out.file != nullptr ? fileno(out.file) : -1;
    return out_fd >= 0 && fstat(out_fd, &out_status) == 0 && S_ISREG(out_status.st_mode) &&
           out_status.st_dev == status.st_dev && out_status.st_ino == status.st_ino &&
           lseek(fd, 0, SEEK_CUR) < status.st_size;
}

// Whether `file` is a regular file that `out` writes to, with something left to read.
bool reads_own_output(std::FILE* file, const Sink& out)
{
    const int fd = fileno(file);
    struct stat status {};
    return fd >= 0 && fstat(fd, &status) == 0 && S_ISREG(status.st_mode) &&
           is_output_file(fd, status, out);
}

// One input, from where it stands to its end.
void convert_input(Input& input, std::FILE* file)
{
    const int fd = fileno(file);
    struct stat status {};
    const bool regular = fd >= 0 && fstat(fd, &status) == 0 && S_ISREG(status.st_mode);
    if (regular && is_output_file(fd, status, input.out)) {
        messages::report_input(input.messages, input.name, "input file is output file");
        input.status = STATUS_TROUBLE;
        return;
    }
    const off_t start = regular ? lseek(fd, 0, SEEK_CUR) : -1;
    // rtl_433's output is read in order by one reader, which learns from
    // the lines before (the CSV header, decoded output beside its echoes).
    if (start >= 0 && status.st_size > start && input.settings.from != Source::rtl433) {
        // What the file gains meanwhile comes after, read in order.
        const off_t size = status.st_size;
        const off_t after = ranges::convert(input, fd, start, size,
                                            ranges::helpers_for(size - start, usable_cpus()));
        if (input.out.error != 0 || input.status == STATUS_TROUBLE) {
            return;
        }
        if (lseek(fd, after, SEEK_SET) < 0) {
            messages::report_file(input.messages, input.name, errno);
            input.status = STATUS_TROUBLE;
            return;
        }
        // Mostly the file has not grown, and nothing more is needed.
        char probe = 0;
        if (pread(fd, &probe, 1, after) == 0) {
            return;
        }
    }
    serial::convert(input, file);
}

int convert_named(const RecordSettings& settings, std::FILE* file, std::string_view name, Sink& out,
                  Sink& messages, Tally& tally)
{
    const std::string shown = quoting::shown_name(name);
    const std::string json = quoting::json_string(name);
    Input input{settings, shown, json, out, messages, 0, STATUS_OK, {}};
    convert_input(input, file);
    tally_add(tally, input.tally);
    return input.status;
}

// What a command does between opening the messages and the end of its run:
// options.inputs through `settings` into `out`, the records counted in
// `tally`. Returns the exit status.
using Work = int (*)(const Options& options, const RecordSettings& settings, Sink& out,
                     Sink& messages, std::FILE* err, Tally& tally);

// One input: records, or for scan --stream a stream of bits, which writes
// its own messages after those before it.
int read_input(const Options& options, const RecordSettings& settings, std::FILE* input,
               std::string_view name, Sink& out, Sink& messages, std::FILE* err, Tally& tally)
{
    if (!options.stream) {
        return convert_named(settings, input, name, out, messages, tally);
    }
    if (reads_own_output(input, out)) {
        messages::report_input(messages, quoting::shown_name(name), "input file is output file");
        return STATUS_TROUBLE;
    }
    sink_flush(messages);
    return scan_stream(settings, input, name, out, err, tally);
}

// Every input named, or standard input if there are none.
int read_inputs(const Options& options, const RecordSettings& settings, Sink& out, Sink& messages,
                std::FILE* err, Tally& tally)
{
    if (options.inputs.empty()) {
        return read_input(options, settings, stdin, "-", out, messages, err, tally);
    }
    int status = STATUS_OK;
    for (const std::string& name : options.inputs) {
        if (out.error != 0 || stop::requested()) {
            break;
        }
        if (name == "-") {
            status = std::max(status,
                              read_input(options, settings, stdin, "-", out, messages, err, tally));
            continue;
        }
        std::FILE* const file = std::fopen(name.c_str(), "rb");
        if (file == nullptr) {
            messages::report_file(messages, quoting::shown_name(name), errno);
            status = STATUS_TROUBLE;
            continue;
        }
        status =
            std::max(status, read_input(options, settings, file, name, out, messages, err, tally));
        std::fclose(file);
    }
    return status;
}

// scan: the inputs, and whether a frame was found and every frame passed.
int scan_inputs(const Options& options, const RecordSettings& settings, Sink& out, Sink& messages,
                std::FILE* err, Tally& tally)
{
    const int status = read_inputs(options, settings, out, messages, err, tally);
    return std::max(status, scan_status(tally));
}

// build's frames from the command line, named "argument N" in messages.
int build_arguments(const Options& options, const RecordSettings& settings, Sink& out,
                    Sink& messages, std::FILE* /*err*/, Tally& tally)
{
    Workspace workspace;
    int status = STATUS_OK;
    std::size_t index = 0;
    for (const std::string& input : options.inputs) {
        ++index;
        if (out.error != 0) {
            break;
        }
        if (input == "-") {
            status = std::max(status, convert_named(settings, stdin, "-", out, messages, tally));
            continue;
        }
        const RecordPlace place = {"argument", "\"argument\"", index};
        const Verdict verdict = convert_record(settings, input, place, workspace, out);
        if (!verdict.message.empty()) {
            messages::report(messages, "argument " + std::to_string(index), 0, verdict.message);
        }
        sink_end_record(out);
        status = std::max(status, status_of(verdict.outcome, settings.kind));
    }
    return status;
}

int list_formats(const Options& options, const RecordSettings& /*settings*/, Sink& out,
                 Sink& /*messages*/, std::FILE* /*err*/, Tally& /*tally*/)
{
    write_formats(options, out);
    return STATUS_OK;
}

// A whole run of `work`: its messages ahead of the output they concern, the
// output flushed, and the counts last.
int run_with(const Options& options, Sink& out, std::FILE* err, Work work)
{
    const RecordSettings settings = record_settings(options);
    Sink messages = open_sink(err);
    out.before = &messages;
    Tally tally;
    const int status = work(options, settings, out, messages, err, tally);
    const bool written = sink_flush(out);
    // A reader that went away (radioframe ... | head) is no error worth a
    // message, nor is a stop signal.
    if (!written && out.error != EPIPE && out.error != ECANCELED) {
        messages::report_file(messages, "standard output", out.error);
    }
    sink_flush(messages);
    out.before = nullptr;
    // The counts come last, after all the output.
    if (options.summary) {
        const bool frames = settings.kind == Kind::frames;
        print_summary(err, tally, frames, frames && options.preamble_bits > 0);
    }
    return written ? status : STATUS_TROUBLE;
}

}  // namespace

int status_of(Outcome outcome, Kind kind)
{
    switch (outcome) {
        case Outcome::converted:
            return STATUS_OK;
        case Outcome::no_sync:
            return kind == Kind::row ? STATUS_RECORDS : STATUS_OK;
        default:
            return STATUS_RECORDS;
    }
}

int convert_stream(const Options& options, std::FILE* input, std::string_view name, Sink& out,
                   std::FILE* err, Tally* tally)
{
    const RecordSettings settings = record_settings(options);
    Sink messages = open_sink(err);
    Sink* const before = std::exchange(out.before, &messages);
    Tally counts;
    const int status = convert_named(settings, input, name, out, messages, counts);
    if (tally != nullptr) {
        tally_add(*tally, counts);
    }
    sink_flush(messages);
    out.before = before;
    return status;
}

int run_records(const Options& options, Sink& out, std::FILE* err)
{
    return run_with(options, out, err, read_inputs);
}

int run_scan(const Options& options, Sink& out, std::FILE* err)
{
    return run_with(options, out, err, scan_inputs);
}

int run_build(const Options& options, Sink& out, std::FILE* err)
{
    return run_with(options, out, err, build_arguments);
}

int run_formats(const Options& options, Sink& out, std::FILE* err)
{
    return run_with(options, out, err, list_formats);
}

int run(const Options& options, Sink& out, std::FILE* err)
{
    return command_info(options.command).run(options, out, err);
}

}  // namespace cli
