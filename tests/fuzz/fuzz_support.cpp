#include "fuzz_support.hpp"

#include <cstdio>
#include <cstdlib>

#include "run_program.hpp"

namespace fuzzsupport {

std::vector<std::string> arguments_of(std::span<const std::uint8_t> data, const char* name)
{
    std::vector<std::string> args = {name};
    if (data.empty()) {
        return args;
    }
    args.emplace_back();
    for (const std::uint8_t byte : data) {
        if (byte == 0) {
            args.emplace_back();
        } else {
            args.back() += static_cast<char>(byte);
        }
    }
    return args;
}

void check_program(model::Program program, const char* path, std::span<const std::uint8_t> data)
{
    std::vector<std::string> args = arguments_of(data, path);
    const model::Outcome expected = model::run(program, args);
    const testsupport::ProgramRun run = testsupport::run_program(path, args);
    require(run.err.empty(), "nothing on standard error", args);
    require(run.status == expected.status, "the model's exit status", args);
    require(run.out == expected.out, "the model's output", args);
}

void fail(const char* what, const std::vector<std::string>& texts)
{
    std::fprintf(stderr, "broken property: %s\n", what);
    for (const std::string& text : texts) {
        std::fprintf(stderr, "  [%.200s%s] (%zu bytes)\n", text.c_str(),
                     text.size() > 200 ? "..." : "", text.size());
    }
    std::abort();
}

std::string text_of(std::span<const std::uint8_t> data)
{
    return {reinterpret_cast<const char*>(data.data()), data.size()};
}

model::Bytes bytes_of(std::span<const std::uint8_t> data) { return {data.begin(), data.end()}; }

}  // namespace fuzzsupport
