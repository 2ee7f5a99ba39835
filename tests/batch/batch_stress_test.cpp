// radioframe streams: a million records go through with one output line
// each, and the peak memory of the run is that of a run a hundred times
// smaller.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <random>
#include <string>

#include "batch_support.hpp"

extern char** environ;

namespace {

struct Usage {
    int status = -1;
    long peak_kib = 0;  // ru_maxrss of the child
};

// Runs radioframe `command` with `input` as standard input, `output` as
// standard output and its errors dropped, and reports the child's own peak memory.
Usage run_measured(const std::string& command, const std::string& input, const std::string& output)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, input.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    std::string name = RADIOFRAME_BIN;
    std::string cmd = command;
    char* argv[] = {name.data(), cmd.data(), nullptr};
    pid_t pid = 0;
    Usage usage;
    if (posix_spawn(&pid, RADIOFRAME_BIN, &actions, nullptr, argv, environ) != 0)
        return usage;
    posix_spawn_file_actions_destroy(&actions);
    int wstatus = 0;
    rusage resources{};
    if (wait4(pid, &wstatus, 0, &resources) != pid)
        return usage;
    usage.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
    usage.peak_kib = resources.ru_maxrss;
    return usage;
}

std::size_t count_lines(const std::string& path)
{
    std::FILE* const file = std::fopen(path.c_str(), "rb");
    std::size_t lines = 0;
    char chunk[65536];
    for (std::size_t got; (got = std::fread(chunk, 1, sizeof chunk, file)) > 0;)
        for (std::size_t i = 0; i < got; ++i)
            lines += chunk[i] == '\n';
    std::fclose(file);
    return lines;
}

TEST(batch_stress_test, a_million_records_stream_in_flat_memory)
{
    // Captures, refused and empty lines mixed, as a receiver's log holds them.
    std::mt19937 random(5);
    std::vector<std::string> kinds;
    for (std::size_t lead_in = 0; lead_in < 8; ++lead_in)
        kinds.push_back(batch::capture(random, 13, 5 * lead_in) + "\n");
    kinds.push_back("\n");
    kinds.push_back("01\r\n");
    const auto file_of = [&kinds](std::size_t records) {
        std::string text;
        for (std::size_t i = 0; i < records; ++i)
            text += kinds[i % kinds.size()];
        return text;
    };
    constexpr std::size_t SMALL = 10000;
    constexpr std::size_t LARGE = 1000000;
    const std::string small = batch::write_file("small.txt", file_of(SMALL));
    const std::string large = batch::write_file("large.txt", file_of(LARGE));
    const std::string out = small + ".out";

    const Usage small_run = run_measured("decode", small, out);
    EXPECT_EQ(small_run.status, 1);  // the short records are refused
    EXPECT_EQ(count_lines(out), SMALL);
    const Usage large_run = run_measured("decode", large, out);
    EXPECT_EQ(large_run.status, 1);
    EXPECT_EQ(count_lines(out), LARGE);
    // Flat: the same buffers, give or take the allocator's and the kernel's noise.
    EXPECT_LE(large_run.peak_kib, small_run.peak_kib + 1024)
        << "peak " << small_run.peak_kib << " KiB for " << SMALL << " records, "
        << large_run.peak_kib << " KiB for " << LARGE;
    std::remove(small.c_str());
    std::remove(large.c_str());
    std::remove(out.c_str());
}

}  // namespace
