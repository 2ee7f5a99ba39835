#include "fuzz_support.hpp"

#include <cstdio>
#include <cstdlib>
#include <stdexcept>

#include <sys/mman.h>
#include <unistd.h>

// Present when a sanitizer runtime is linked in: where its reports go.
extern "C" __attribute__((weak)) void __sanitizer_set_report_fd(void* fd);

namespace fuzzsupport {
namespace {

struct Streams {
    int real_out = -1;
    int real_err = -1;
    int out = -1;
    int err = -1;
};

int memory_file(const char* name)
{
    const int fd = memfd_create(name, MFD_CLOEXEC);
    if (fd < 0) {
        throw std::runtime_error("memfd_create failed");
    }
    return fd;
}

// Set up once: copies of the real descriptors, and the memory files.
const Streams& streams()
{
    static const Streams s = [] {
        Streams made;
        std::fflush(stdout);
        std::fflush(stderr);
        made.real_out = dup(1);
        made.real_err = dup(2);
        made.out = memory_file("stdout");
        made.err = memory_file("stderr");
        if (__sanitizer_set_report_fd != nullptr) {
            __sanitizer_set_report_fd(
                reinterpret_cast<void*>(static_cast<std::intptr_t>(made.real_err)));
        }
        return made;
    }();
    return s;
}

void clear(int fd)
{
    if (ftruncate(fd, 0) != 0 || lseek(fd, 0, SEEK_SET) != 0) {
        std::abort();
    }
}

std::string contents(int fd)
{
    std::string text;
    char chunk[65536];
    for (off_t at = 0;;) {
        const ssize_t got = pread(fd, chunk, sizeof chunk, at);
        if (got <= 0) {
            break;
        }
        text.append(chunk, static_cast<std::size_t>(got));
        at += got;
    }
    return text;
}

void write_all(int fd, std::string_view text)
{
    while (!text.empty()) {
        const ssize_t put = write(fd, text.data(), text.size());
        if (put <= 0) {
            return;
        }
        text.remove_prefix(static_cast<std::size_t>(put));
    }
}

}  // namespace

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

Run run_main(Main main, const std::vector<std::string>& args)
{
    const Streams& s = streams();
    std::vector<char*> argv;
    argv.reserve(args.size() + 1);
    for (const std::string& arg : args) {
        argv.push_back(const_cast<char*>(arg.c_str()));
    }
    argv.push_back(nullptr);

    std::fflush(stdout);
    std::fflush(stderr);
    clear(s.out);
    clear(s.err);
    dup2(s.out, 1);
    dup2(s.err, 2);
    std::clearerr(stdout);

    Run run;
    run.status = main(static_cast<int>(args.size()), argv.data());

    // What is still buffered would be written at exit.
    std::fflush(stdout);
    std::fflush(stderr);
    dup2(s.real_out, 1);
    dup2(s.real_err, 2);
    run.out = contents(s.out);
    run.err = contents(s.err);
    return run;
}

bool ended_before_conversion(const Run& run, const std::vector<std::string>& args,
                             std::size_t shortest, std::size_t longest)
{
    require(run.err.empty(), "nothing on stderr", args);
    if (args.size() < 3) {
        require(run.out == usage_of(args[0]) && run.status == 0, "usage text", args);
        return true;
    }
    if (args[2].size() < shortest || args[2].size() > longest) {
        require(run.out.empty() && run.status == -1, "length out of range", args);
        return true;
    }
    require(run.status == 0, "status 0", args);
    return false;
}

std::string usage_of(std::string_view name)
{
    return "Usage: " + std::string(name) +
           " <d/e> <bit sequence>\n\td - decode\n\te - encode\n\tbit sequence as string of 0 and "
           "1.\n";
}

std::string bits_of(std::span<const std::uint8_t> bytes)
{
    std::string text;
    text.reserve(8 * bytes.size());
    for (const std::uint8_t byte : bytes) {
        for (int bit = 7; bit >= 0; --bit) {
            text += ((byte >> bit) & 1U) != 0 ? '1' : '0';
        }
    }
    return text;
}

std::vector<std::uint8_t> bytes_of(std::string_view bits)
{
    std::vector<std::uint8_t> bytes(bits.size() / 8);
    for (std::size_t i = 0; i < 8 * bytes.size(); ++i) {
        if (bits[i] == '1') {
            bytes[i / 8] = static_cast<std::uint8_t>(bytes[i / 8] | (0x80U >> (i % 8)));
        }
    }
    return bytes;
}

void fail(const char* what, const std::vector<std::string>& args)
{
    const int fd = streams().real_err;
    std::string report = "broken property: ";
    report += what;
    report += "\nargv:";
    for (const std::string& arg : args) {
        report += " [";
        report += arg.size() <= 200 ? arg : arg.substr(0, 200) + "...";
        report += "] (" + std::to_string(arg.size()) + " bytes)";
    }
    report += '\n';
    write_all(fd, report);
    std::abort();
}

}  // namespace fuzzsupport
