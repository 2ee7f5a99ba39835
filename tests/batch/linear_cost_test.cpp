// What one line may cost: a line of 256 KiB or 1 MiB made of a short piece
// repeated (rows back to back, rows apart by '/', braces alone) takes the
// built program no more processor time than a constant times that of a line
// of the same size that it reads in one pass. A search that reads the rest of
// the line again for each row shows here as seconds against milliseconds.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "batch_support.hpp"

namespace {

// clang tells of its sanitizers by __has_feature.
#if defined(__has_feature)
#define SANITIZED_BY_CLANG (__has_feature(address_sanitizer) || __has_feature(thread_sanitizer))
#else
#define SANITIZED_BY_CLANG 0
#endif

// Times say something of the optimised build only; under the sanitizers the
// same lines run as the records fuzz target's limit seeds.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__) || SANITIZED_BY_CLANG
constexpr bool SANITIZED = true;
#else
constexpr bool SANITIZED = false;
#endif

// How many times the processor time of the one-pass line a line may take,
// and the seconds on top for start-up and a loaded machine. A line that is
// read again per row takes hundreds of times longer at these sizes.
constexpr double TIMES_LINEAR = 10;
constexpr double SLACK_SECONDS = 0.25;
constexpr int TRIES = 3;

// The processor time, user and system, of radioframe run with `args` and
// the file `path`, its output dropped; a run killed at `limit` seconds or
// failing otherwise gives that limit.
double seconds_for(const std::vector<std::string>& args, const std::string& path, double limit)
{
    const pid_t pid = fork();
    if (pid == 0) {
        const auto seconds = static_cast<rlim_t>(std::ceil(limit));
        const rlimit cpu{seconds, seconds + 1};
        setrlimit(RLIMIT_CPU, &cpu);
        if (!std::freopen("/dev/null", "w", stdout) || !std::freopen("/dev/null", "w", stderr))
            _exit(127);
        std::vector<std::string> words = {RADIOFRAME_BIN};
        words.insert(words.end(), args.begin(), args.end());
        words.push_back(path);
        std::vector<char*> argv;
        for (std::string& word : words)
            argv.push_back(word.data());
        argv.push_back(nullptr);
        execv(RADIOFRAME_BIN, argv.data());
        _exit(127);
    }
    int wstatus = 0;
    rusage used{};
    if (pid < 0 || wait4(pid, &wstatus, 0, &used) != pid || !WIFEXITED(wstatus) ||
        WEXITSTATUS(wstatus) > 1)
        return limit;
    const auto seconds = [](const timeval& time) {
        return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_usec) / 1e6;
    };
    return seconds(used.ru_utime) + seconds(used.ru_stime);
}

// A line of `size` characters, `piece` repeated, and its newline.
std::string line_of(const std::string& piece, std::size_t size)
{
    std::string line;
    line.reserve(size + 1);
    while (line.size() < size)
        line += piece;
    line.resize(size);
    line += '\n';
    return line;
}

struct CostCase {
    std::vector<std::string> args;
    std::string piece;
};

// Lines of rows as --from rows reads them, and of braces where the default
// bit text meets them (the rows hint of inspect and scan).
const std::vector<CostCase> COST_CASES = {
    {{"decode"}, "{"},
    {{"inspect"}, "{"},
    {{"scan"}, "{"},
    {{"decode", "--from", "rows"}, "{"},
    {{"decode", "--from", "rows"}, "{8}ff"},
    {{"decode", "--from", "rows"}, "{{{{{{{/"},
    {{"inspect", "--from", "rows"}, "{"},
    {{"inspect", "--from", "rows"}, "{/"},
    {{"inspect", "--from", "rows"}, "{8}ff"},
    {{"inspect", "--from", "rows"}, "{{{{{{{/"},
    {{"scan", "--from", "rows"}, "{"},
    {{"scan", "--from", "rows"}, "{/"},
    {{"scan", "--from", "rows"}, "{8}ff"},
    {{"scan", "--from", "rows"}, "{{{{{{{/"},
};

std::string joined(const std::vector<std::string>& args)
{
    std::string text;
    for (const std::string& arg : args)
        text += arg + ' ';
    return text;
}

// Every case at `size` characters, against the one-pass line of that size:
// one row in every two characters, each found at once and each malformed.
void check_linear(std::size_t size, const std::vector<CostCase>& cases)
{
    if (SANITIZED)
        GTEST_SKIP() << "the sanitizers' own cost hides the program's";
    const std::string linear = batch::write_file("linear", line_of("{/", size));
    const std::vector<std::string> linear_args = {"decode", "--from", "rows"};
    double reference = 1e9;
    for (int i = 0; i < TRIES; ++i)
        reference = std::min(reference, seconds_for(linear_args, linear, 60));
    const double bound = TIMES_LINEAR * reference + SLACK_SECONDS;
    for (const CostCase& test : cases) {
        const std::string path = batch::write_file("line", line_of(test.piece, size));
        // Best of a few runs, stopping at the first within the bound.
        double best = 1e9;
        for (int i = 0; i < TRIES && best > bound; ++i)
            best = std::min(best, seconds_for(test.args, path, bound + 1));
        EXPECT_LE(best, bound) << joined(test.args) << "on a line of " << size << " characters of '"
                               << test.piece << "': " << best << " s against " << reference
                               << " s for the one-pass line";
    }
}

TEST(linear_cost_test, lines_of_256_kib_cost_in_proportion)
{
    check_linear(std::size_t{256} << 10, COST_CASES);
}

TEST(linear_cost_test, lines_of_1_mib_cost_in_proportion)
{
    check_linear(std::size_t{1} << 20, COST_CASES);
}

// 640 000 rows back to back on one line.
TEST(linear_cost_test, rows_back_to_back_cost_in_proportion)
{
    check_linear(640000 * 5,
                 {{{"decode", "--from", "rows"}, "{8}ff"}, {{"scan", "--from", "rows"}, "{8}ff"}});
}

}  // namespace
