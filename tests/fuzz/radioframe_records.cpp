// Property: radioframe gives one output line per record, whatever the input
// holds, for every command and notation. The first byte picks the command,
// the second --from, --to and --json; the rest is the input file. Records are
// the input's lines (LF or CR LF, the last without a line end), so the output
// holds exactly as many newlines as the input has records, outside the
// inspect rows and objects, which hold none of their own.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "convert.hpp"
#include "fuzz_support.hpp"
#include "output.hpp"
#include "run.hpp"

using fuzzsupport::require;

namespace {

constexpr cli::Command COMMANDS[] = {
    cli::Command::decode,  cli::Command::encode, cli::Command::descramble, cli::Command::scramble,
    cli::Command::unstuff, cli::Command::stuff,  cli::Command::expand,     cli::Command::collapse,
    cli::Command::inspect, cli::Command::build,
};

std::size_t records_in(const std::string& input)
{
    std::size_t records = 0;
    for (const char c : input)
        records += c == '\n';
    return records + (!input.empty() && input.back() != '\n');
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 2)
        return 0;
    cli::Options options;
    options.command = COMMANDS[data[0] % std::size(COMMANDS)];
    options.from = static_cast<cli::Source>(data[1] % 3);
    options.to = (data[1] & 4) != 0 ? cli::Target::hex : cli::Target::bits;
    options.json = (data[1] & 8) != 0 && options.command == cli::Command::inspect;
    options.colour = (data[1] & 16) != 0;
    std::string input(reinterpret_cast<const char*>(data) + 2, size - 2);
    const std::vector<std::string> args = {std::string(cli::command_name(options.command)), input};

    // An empty memory file cannot be opened; /dev/null is one.
    std::FILE* const in =
        input.empty() ? std::fopen("/dev/null", "rb") : fmemopen(input.data(), input.size(), "rb");
    char* text = nullptr;
    std::size_t text_size = 0;
    std::FILE* const memory = open_memstream(&text, &text_size);
    std::FILE* const err = std::fopen("/dev/null", "w");
    require(in != nullptr && memory != nullptr && err != nullptr, "memory files open", args);

    cli::Sink out = cli::open_sink(memory);
    const int status = cli::convert_stream(options, in, "fuzz", out, err);
    require(cli::sink_flush(out), "the output is written", args);
    std::fclose(in);
    std::fclose(err);
    std::fclose(memory);
    const std::string output(text, text_size);
    std::free(text);

    std::size_t lines = 0;
    for (const char c : output)
        lines += c == '\n';
    require(lines == records_in(input), "one output line per record", args);
    require(output.empty() || output.back() == '\n', "every line ends", args);
    require(status == cli::STATUS_OK || status == cli::STATUS_RECORDS, "a record status", args);
    return 0;
}
