#include "batch_support.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "radioframe/frame.hpp"

namespace batch {
namespace {

const std::string& scratch_dir()
{
    static const std::string dir = [] {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "radioframe_batch_XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr)
            throw std::runtime_error("mkdtemp failed");
        return pattern;
    }();
    return dir;
}

}  // namespace

std::string write_file(const std::string& name, const std::string& content)
{
    const std::string path = scratch_dir() + "/" + name;
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(content.data(), static_cast<std::streamsize>(content.size()));
    if (!file)
        throw std::runtime_error("cannot write " + path);
    return path;
}

testsupport::ProgramRun run_radioframe(const std::vector<std::string>& args)
{
    std::vector<std::string> argv = {RADIOFRAME_BIN};
    argv.insert(argv.end(), args.begin(), args.end());
    return testsupport::run_program(RADIOFRAME_BIN, argv);
}

testsupport::ProgramRun run_radioframe_with_input(const std::vector<std::string>& args,
                                                  const std::string& input)
{
    const std::string path = write_file("standard_input", input);
    // The shell only redirects; "$0" and "$@" pass every argument unchanged.
    // Under RADIOFRAME_VALGRIND the program runs in valgrind, as run_program runs it.
    const char* const valgrind = std::getenv("RADIOFRAME_VALGRIND");
    const std::string prefix = valgrind != nullptr && *valgrind != '\0'
                                   ? "valgrind --error-exitcode=1 --leak-check=full --quiet "
                                   : "";
    std::vector<std::string> argv = {
        "sh", "-c", "exec " + prefix + "\"$0\" \"$@\" < \"$RADIOFRAME_INPUT\"", RADIOFRAME_BIN};
    argv.insert(argv.end(), args.begin(), args.end());
    setenv("RADIOFRAME_INPUT", path.c_str(), 1);
    return testsupport::run_program("/bin/sh", argv);
}

void check_cases(const std::vector<Case>& cases)
{
    for (const Case& c : cases) {
        const auto run = run_radioframe_with_input(c.args, c.input);
        EXPECT_EQ(run.out, c.out) << c.name;
        EXPECT_EQ(run.err, c.err) << c.name;
        EXPECT_EQ(run.status, c.status) << c.name;
    }
}

std::vector<std::string> lines_of(const std::string& text)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(text.substr(start, end - start));
    if (start != text.size())
        lines.push_back(text.substr(start) + "<no newline>");
    return lines;
}

std::string bits_of(const std::vector<std::uint8_t>& bytes)
{
    std::string bits;
    for (const std::uint8_t byte : bytes)
        for (int bit = 7; bit >= 0; --bit)
            bits += ((byte >> bit) & 1) != 0 ? '1' : '0';
    return bits;
}

std::string hex_of_bits(const std::string& bits)
{
    std::string hex;
    for (std::size_t i = 0; i + 4 <= bits.size(); i += 4) {
        int value = 0;
        for (std::size_t k = 0; k < 4; ++k)
            value = 2 * value + (bits[i + k] == '1' ? 1 : 0);
        hex += "0123456789abcdef"[value];
    }
    return hex;
}

std::string row_of_bits(const std::string& bits)
{
    std::string padded = bits;
    while (padded.size() % 4 != 0)
        padded += '0';
    std::string row = "{";
    row += std::to_string(bits.size());
    row += '}';
    row += hex_of_bits(padded);
    return row;
}

std::string capture(std::mt19937& random, std::size_t payload, std::size_t lead_in)
{
    std::uniform_int_distribution<int> byte(0, 255);
    std::vector<std::uint8_t> body(payload + 1);
    for (std::uint8_t& b : body)
        b = static_cast<std::uint8_t>(byte(random));
    std::vector<std::uint8_t> plain(radioframe::built_frame_size(body.size()));
    const std::size_t n = radioframe::build_plain_frame(body, plain);
    const std::string text = bits_of(plain);
    std::vector<std::uint8_t> on_air(radioframe::frame_capacity(text.size()));
    std::vector<std::uint8_t> work(on_air.size());
    radioframe::encode_frame(text, on_air, work);
    std::string bits;
    for (std::size_t i = 0; i < lead_in; ++i)
        bits += byte(random) % 2 != 0 ? '1' : '0';
    return bits + bits_of(std::vector<std::uint8_t>(
                      on_air.begin(), on_air.begin() + static_cast<std::ptrdiff_t>(n)));
}

}  // namespace batch
