#include "fuzz_support.hpp"

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include "run_program.hpp"

// Where the build counts coverage (the name's process number is the
// parent's until it is set again).
extern "C" int __llvm_profile_write_file(void) __attribute__((weak));
extern "C" void __llvm_profile_set_filename(const char*) __attribute__((weak));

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

void write_child_counts()
{
    if (__llvm_profile_write_file != nullptr && __llvm_profile_set_filename != nullptr) {
        if (const char* const pattern = std::getenv("LLVM_PROFILE_FILE")) {
            std::string name = pattern;
            if (const std::size_t at = name.find("%p"); at != std::string::npos)
                name.replace(at, 2, std::to_string(getpid()));
            __llvm_profile_set_filename(name.c_str());
        }
        __llvm_profile_write_file();
    }
}

namespace {

std::string file_text(int fd)
{
    std::string text;
    char block[4096];
    for (off_t at = 0;;) {
        const ssize_t n = pread(fd, block, sizeof block, at);
        if (n <= 0)
            break;
        text.append(block, static_cast<std::size_t>(n));
        at += n;
    }
    return text;
}

}  // namespace

ChildRun run_in_child(const std::function<int()>& body)
{
    const int out_fd = memfd_create("out", 0);
    const int err_fd = memfd_create("err", 0);
    if (out_fd < 0 || err_fd < 0)
        std::abort();
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child < 0)
        std::abort();
    if (child == 0) {
        if (dup2(out_fd, STDOUT_FILENO) < 0 || dup2(err_fd, STDERR_FILENO) < 0)
            _exit(99);
        const int status = body();
        std::fflush(nullptr);
        write_child_counts();
        _exit(status);
    }
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    ChildRun ran;
    ran.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    ran.out = file_text(out_fd);
    ran.err = file_text(err_fd);
    close(out_fd);
    close(err_fd);
    return ran;
}

ChildRun run_in_memory(const std::function<int(std::FILE* out, std::FILE* err)>& body)
{
    char* out_text = nullptr;
    std::size_t out_size = 0;
    char* err_text = nullptr;
    std::size_t err_size = 0;
    std::FILE* const out = open_memstream(&out_text, &out_size);
    std::FILE* const err = open_memstream(&err_text, &err_size);
    if (out == nullptr || err == nullptr)
        std::abort();
    ChildRun ran;
    ran.status = body(out, err);
    std::fclose(err);
    std::fclose(out);
    ran.out.assign(out_text, out_size);
    ran.err.assign(err_text, err_size);
    std::free(out_text);
    std::free(err_text);
    return ran;
}

ChildRun run_main_in_child(int (*entry)(int, char**), std::vector<std::string> args, int in,
                           const std::function<void()>& before, const std::function<void()>& after)
{
    return run_in_child([&] {
        const int from = in == NO_INPUT ? open("/dev/null", O_RDONLY) : in;
        if (from != SAME_INPUT && (from < 0 || dup2(from, STDIN_FILENO) < 0))
            return 99;
        std::vector<char*> argv;
        for (std::string& word : args)
            argv.push_back(word.data());
        argv.push_back(nullptr);
        if (before)
            before();
        const int status = entry(static_cast<int>(args.size()), argv.data());
        std::fflush(nullptr);
        if (after)
            after();
        return status;
    });
}

std::string text_of(std::span<const std::uint8_t> data)
{
    return {reinterpret_cast<const char*>(data.data()), data.size()};
}

model::Bytes bytes_of(std::span<const std::uint8_t> data) { return {data.begin(), data.end()}; }

}  // namespace fuzzsupport
