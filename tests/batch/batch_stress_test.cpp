// radioframe streams: a million records go through with one output line
// each, and the peak memory of the run is that of a run a hundred times
// smaller.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <string>

#include "batch_support.hpp"

extern char** environ;

namespace {

struct Usage {
    int status = -1;
    long peak_kib = 0;   // ru_maxrss of the child
    double seconds = 0;  // its processor time, user and system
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
    const auto seconds_of = [](const timeval& time) {
        return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_usec) / 1e6;
    };
    usage.seconds = seconds_of(resources.ru_utime) + seconds_of(resources.ru_stime);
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

TEST(batch_stress_test, refused_records_stream_in_flat_memory)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer holds freed memory back, so peaks say little";
#endif
    // Records that are all refused, each with its message: the messages are
    // gathered like the output, so memory stays as flat as it does for a
    // command that refuses nothing.
    const auto file_of = [](std::size_t records) {
        std::string text;
        for (std::size_t i = 0; i < records; ++i)
            text += i % 2 == 0 ? "1\n" : "\n";
        return text;
    };
    // Both long enough that every thread and every chunk in flight takes part.
    const std::string small = batch::write_file("small_refused.txt", file_of(6000000));
    const std::string large = batch::write_file("large_refused.txt", file_of(12000000));
    const std::string out = small + ".out";
    const Usage small_run = run_measured("decode", small, out);
    EXPECT_EQ(small_run.status, 1);
    const Usage large_run = run_measured("decode", large, out);
    EXPECT_EQ(large_run.status, 1);
    EXPECT_EQ(count_lines(out), 12000000U);
    const Usage expand_run = run_measured("expand", large, out);
    EXPECT_EQ(expand_run.status, 0);
    // Give or take the threads' timing: which chunks are in flight together.
    EXPECT_LE(large_run.peak_kib, small_run.peak_kib + small_run.peak_kib / 4)
        << "peak " << small_run.peak_kib << " KiB for 6 million, " << large_run.peak_kib
        << " KiB for 12 million";
    EXPECT_LE(large_run.peak_kib, 2 * expand_run.peak_kib)
        << "peak " << large_run.peak_kib << " KiB, expand " << expand_run.peak_kib << " KiB";
    std::remove(small.c_str());
    std::remove(large.c_str());
    std::remove(out.c_str());
}

TEST(batch_stress_test, a_long_line_takes_time_in_proportion)
{
    // A line eight times as long takes about eight times the processor time
    // to read from a file; a read-on that copies the line at every step
    // takes sixty-four times as much (52 measured). The bound of 32 leaves
    // room for a machine busy with other tests.
    const auto seconds_for = [](std::size_t size) {
        const std::string path = batch::write_file("long.txt", std::string(size, '1') + "\n");
        const std::string out = path + ".out";
        double best = 1e9;
        for (int run = 0; run < 5; ++run) {
            const Usage usage = run_measured("decode", path, out);
            best = std::min(best, usage.seconds);
            EXPECT_EQ(usage.status, 1);
        }
        std::remove(path.c_str());
        std::remove(out.c_str());
        return best;
    };
    const double shorter = seconds_for(std::size_t{32} << 20);
    const double longer = seconds_for(std::size_t{256} << 20);
    EXPECT_LT(longer, 32 * shorter) << shorter << " s for 32 MiB, " << longer << " s for 256 MiB";
}

TEST(batch_stress_test, inspect_finds_a_frame_beyond_character_two_to_the_31)
{
    // 536 870 914 hex digits are 2^31 + 8 characters of lead-in.
    const std::string frame = "aaaaaaaae9cae9caf496ee444535e9f70693159ad6ce";
    const std::string path =
        batch::write_file("far.txt", std::string(536870914, '0') + frame + "\n");
    const auto run = testsupport::run_program(
        RADIOFRAME_BIN, {RADIOFRAME_BIN, "inspect", "--from", "hex", "--json", path});
    std::remove(path.c_str());
    EXPECT_NE(run.out.find("\"preamble_at\":2147483656,\"bytes\":22,"), std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find("\"valid\":true"), std::string::npos) << run.out;
    EXPECT_EQ(run.status, 0);
}

}  // namespace
