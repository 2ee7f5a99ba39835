#include "run.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

#include "records.hpp"

namespace cli {
namespace {

int status_of(Outcome outcome, Command command)
{
    switch (outcome) {
        case Outcome::converted:
            return STATUS_OK;
        case Outcome::no_sync:
            return command == Command::inspect ? STATUS_RECORDS : STATUS_OK;
        default:
            return STATUS_RECORDS;
    }
}

void report(std::FILE* err, std::string_view name, std::size_t line, std::string_view message)
{
    std::fprintf(err, "radioframe: %.*s:%zu: %.*s\n", static_cast<int>(name.size()), name.data(),
                 line, static_cast<int>(message.size()), message.data());
}

void report_file(std::FILE* err, std::string_view name, int error)
{
    std::fprintf(err, "radioframe: %.*s: %s\n", static_cast<int>(name.size()), name.data(),
                 std::strerror(error));
}

// build's frames from the command line, named "argument N" in messages.
int build_arguments(const Options& options, Sink& out, std::FILE* err, Workspace& workspace)
{
    int status = STATUS_OK;
    std::size_t index = 0;
    for (const std::string& input : options.inputs) {
        ++index;
        if (input == "-") {
            status = std::max(status, convert_stream(options, stdin, "-", out, err, workspace));
            continue;
        }
        const RecordPlace place = {"argument", "\"argument\"", index};
        const Verdict verdict = convert_record(options, input, place, workspace, out);
        if (!verdict.message.empty()) {
            std::fprintf(err, "radioframe: argument %zu: %s\n", index, verdict.message.c_str());
        }
        status = std::max(status, status_of(verdict.outcome, options.command));
    }
    return status;
}

}  // namespace

int convert_stream(const Options& options, std::FILE* input, std::string_view name, Sink& out,
                   std::FILE* err, Workspace& workspace)
{
    const std::string file_json = json_string(name);
    RecordReader reader = open_records(input);
    int status = STATUS_OK;
    RecordPlace place = {name, file_json, 0};
    std::string_view record;
    while (out.error == 0 && next_record(reader, record, sink_flush_callback, &out)) {
        ++place.line;
        const Verdict verdict = convert_record(options, record, place, workspace, out);
        if (!verdict.message.empty()) {
            report(err, name, place.line, verdict.message);
        }
        status = std::max(status, status_of(verdict.outcome, options.command));
    }
    if (reader.error != 0) {
        report_file(err, name, reader.error);
        status = STATUS_TROUBLE;
    }
    return status;
}

int run(const Options& options, Sink& out, std::FILE* err)
{
    Workspace workspace;
    int status = STATUS_OK;
    if (options.command == Command::build) {
        status = build_arguments(options, out, err, workspace);
    } else if (options.inputs.empty()) {
        status = convert_stream(options, stdin, "-", out, err, workspace);
    } else {
        for (const std::string& name : options.inputs) {
            if (out.error != 0) {
                break;
            }
            if (name == "-") {
                status = std::max(status, convert_stream(options, stdin, "-", out, err, workspace));
                continue;
            }
            std::FILE* const file = std::fopen(name.c_str(), "rb");
            if (file == nullptr) {
                report_file(err, name, errno);
                status = STATUS_TROUBLE;
                continue;
            }
            status = std::max(status, convert_stream(options, file, name, out, err, workspace));
            std::fclose(file);
        }
    }
    if (!sink_flush(out)) {
        // A reader that went away (radioframe ... | head) is no error worth a message.
        if (out.error != EPIPE) {
            report_file(err, "standard output", out.error);
        }
        status = STATUS_TROUBLE;
    }
    return status;
}

}  // namespace cli
