// Property: any argument vector makes stuffcodec print exactly the line code
// of its input -- input characters copied, the complement after data
// positions 2 and 5, "01" between bytes; or only the data positions when
// decoding -- or the usage text, always with status 0 and nothing on stderr.
#include "fuzz_support.hpp"

using fuzzsupport::require;

namespace {

std::string inserted(std::string_view data)
{
    std::string line;
    for (std::size_t i = 0; i < data.size(); ++i) {
        line += data[i];
        if (i % 8 == 2 || i % 8 == 5) {
            line += data[i] == '0' ? '1' : '0';
        }
        if (i % 8 == 7 && i + 1 < data.size()) {
            line += "01";
        }
    }
    return line;
}

std::string removed(std::string_view line)
{
    std::string data;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const std::size_t r = i % 12;
        if (r != 3 && r != 7 && r != 10 && r != 11) {
            data += line[i];
        }
    }
    return data;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const auto args = fuzzsupport::arguments_of({data, size}, "stuffcodec");
    const auto run = fuzzsupport::run_main(stuffcodec_main, args);
    require(run.err.empty(), "nothing on stderr", args);
    require(run.status == 0, "status 0", args);
    if (args.size() < 3) {
        require(run.out == fuzzsupport::usage_of(args[0]), "usage text", args);
        return 0;
    }
    const bool decoding = args[1][0] == 'd';
    require(run.out == (decoding ? removed(args[2]) : inserted(args[2])), "line code", args);
    return 0;
}
