// radioframe's output as it goes, as a user runs it: the frames of a live
// stream written as they are found into a file, /dev/null or a pipe, kept
// through a stop signal, in flat memory; an input that is its own output
// refused; and long lines that a memory limit leaves room for with any
// number of helpers.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "batch_support.hpp"

using batch::write_file;

namespace {

#if defined(__has_feature)
#define SANITIZED_BY_CLANG (__has_feature(address_sanitizer) || __has_feature(thread_sanitizer))
#else
#define SANITIZED_BY_CLANG 0
#endif

// Whether the program runs where a limit on its address space means what it
// says: the sanitizers and valgrind take far more than the program does.
bool address_space_is_the_programs()
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__) || SANITIZED_BY_CLANG
    return false;
#else
    return std::getenv("RADIOFRAME_VALGRIND") == nullptr;
#endif
}

bool under_valgrind()
{
    const char* const valgrind = std::getenv("RADIOFRAME_VALGRIND");
    return valgrind != nullptr && *valgrind != '\0';
}

// What radioframe build 0b01a0111234566543210203 prints: the bits of a
// frame, its preamble and sync word first, and its last bit once more.
const std::string SENT =
    "1010101010101010101010101010101011101001110010101110100111001010111101001001011011101110"
    "0100010001000101001101011110100111110111000001101001001100010101100110101101011011001110"
    "0";

// `count` good frames, each behind four zero bits, as bit text.
std::string frames(std::size_t count)
{
    std::string bits;
    bits.reserve(count * (4 + SENT.size()));
    for (std::size_t i = 0; i < count; ++i)
        bits += "0000" + SENT;
    return bits;
}

std::size_t lines_in(const std::string& text)
{
    return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

std::size_t good_frames_in(const std::string& json)
{
    std::size_t count = 0;
    for (std::size_t at = 0; (at = json.find("\"valid\":true", at)) != std::string::npos; ++at)
        ++count;
    return count;
}

std::string read_whole(const std::string& path)
{
    std::string text;
    if (std::FILE* const file = std::fopen(path.c_str(), "rb")) {
        char chunk[65536];
        for (std::size_t got; (got = std::fread(chunk, 1, sizeof chunk, file)) > 0;)
            text.append(chunk, got);
        std::fclose(file);
    }
    return text;
}

void write_all(int fd, const std::string& text)
{
    for (std::size_t done = 0; done < text.size();) {
        const ssize_t wrote = write(fd, text.data() + done, text.size() - done);
        ASSERT_GT(wrote, 0);
        done += static_cast<std::size_t>(wrote);
    }
}

// Where a stream's frames go.
enum class Output { file, null, pipe };

// radioframe scan --stream --json FIFO, started with its output to `output`
// (the file `path`, /dev/null, or the pipe whose read end is set in `from`)
// in an address space of `limit` bytes (none if 0).
pid_t start_scan(const std::string& fifo, Output output, const std::string& path, int& from,
                 rlim_t limit)
{
    int out[2] = {-1, -1};
    if (output == Output::pipe && pipe(out) != 0)
        return -1;
    const pid_t child = fork();
    if (child == 0) {
        const int to = output == Output::pipe ? out[1]
                       : output == Output::file
                           ? open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600)
                           : open("/dev/null", O_WRONLY);
        dup2(to, STDOUT_FILENO);
        if (output == Output::pipe)
            close(out[0]);
        close(to);
        if (limit != 0) {
            const rlimit space = {limit, limit};
            setrlimit(RLIMIT_AS, &space);
        }
        if (under_valgrind())
            execlp("valgrind", "valgrind", "--error-exitcode=1", "--quiet", RADIOFRAME_BIN, "scan",
                   "--stream", "--json", fifo.c_str(), static_cast<char*>(nullptr));
        execl(RADIOFRAME_BIN, RADIOFRAME_BIN, "scan", "--stream", "--json", fifo.c_str(),
              static_cast<char*>(nullptr));
        _exit(127);
    }
    if (output == Output::pipe) {
        close(out[1]);
        from = out[0];
    }
    return child;
}

// What the output holds once `lines` lines are there or `seconds` have passed.
std::string wait_for_lines(Output output, const std::string& path, int from, std::size_t lines,
                           double seconds)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    std::string text;
    while (lines_in(text) < lines && std::chrono::steady_clock::now() < deadline) {
        if (output == Output::file) {
            text = read_whole(path);
            usleep(5000);
            continue;
        }
        pollfd ready = {from, POLLIN, 0};
        if (poll(&ready, 1, 10) <= 0)
            continue;
        char buffer[4096];
        const ssize_t got = read(from, buffer, sizeof buffer);
        if (got <= 0)
            break;
        text.append(buffer, static_cast<std::size_t>(got));
    }
    return text;
}

// Waits up to 10 s for `child` to end; kills it after that. Returns its wait status.
int wait_for_end(pid_t child, bool& ended)
{
    int status = 0;
    for (int wait = 0; wait < 1000; ++wait) {
        if (waitpid(child, &status, WNOHANG) == child) {
            ended = true;
            return status;
        }
        usleep(10000);
    }
    ended = false;
    kill(child, SIGKILL);
    waitpid(child, &status, 0);
    return status;
}

TEST(output_test, a_live_stream_is_written_as_it_is_found_and_kept_through_a_stop)
{
    // A writer sends 50 frames on a FIFO and pauses: all 50 are in the
    // output within a moment. It sends the start of one more, and a stop
    // signal ends the run: the 50 stay, the one cut short is not reported.
    // The program runs in 16 MB of address space, where that means something.
    const std::string sent = frames(50);
    const rlim_t limit = address_space_is_the_programs() ? 16'000'000 : 0;
    const double moment = under_valgrind() ? 20.0 : 2.0;
    const struct {
        const char* name;
        Output output;
    } outputs[] = {{"into a file", Output::file},
                   {"into /dev/null", Output::null},
                   {"into a pipe", Output::pipe}};
    for (const auto& way : outputs) {
        for (const int signal : {SIGTERM, SIGINT}) {
            SCOPED_TRACE(std::string(way.name) + (signal == SIGTERM ? ", SIGTERM" : ", SIGINT"));
            const std::string fifo = write_file("live.fifo", "");
            const std::string path = write_file("live.json", "");
            std::remove(fifo.c_str());
            ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
            int from = -1;
            const pid_t child = start_scan(fifo, way.output, path, from, limit);
            ASSERT_GT(child, 0);
            const int writer = open(fifo.c_str(), O_WRONLY);
            ASSERT_GE(writer, 0);
            write_all(writer, sent);
            const auto start = std::chrono::steady_clock::now();
            std::string printed;
            if (way.output == Output::null) {
                usleep(200000);
            } else {
                printed = wait_for_lines(way.output, path, from, 50, moment);
                EXPECT_EQ(good_frames_in(printed), 50U)
                    << "after "
                    << std::chrono::duration<double>(std::chrono::steady_clock::now() - start)
                           .count()
                    << " s";
            }
            write_all(writer, SENT.substr(0, 150));
            usleep(200000);
            kill(child, signal);
            bool ended = false;
            const int status = wait_for_end(child, ended);
            close(writer);
            EXPECT_TRUE(ended) << "still running 10 s after the signal";
            EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << status;
            if (way.output == Output::file) {
                const std::string kept = read_whole(path);
                EXPECT_EQ(lines_in(kept), 50U) << kept;
                EXPECT_EQ(good_frames_in(kept), 50U);
            }
            if (way.output == Output::pipe) {
                EXPECT_EQ(wait_for_lines(way.output, path, from, 1, 5.0), "");
                close(from);
            }
            std::remove(fifo.c_str());
            std::remove(path.c_str());
        }
    }
}

TEST(output_test, a_long_stream_keeps_to_little_memory_whatever_the_output)
{
    if (!address_space_is_the_programs())
        GTEST_SKIP() << "the limit on address space is not the program's alone here";
    // 100 000 frames, about 15 MB of output, in an address space of 16 MB,
    // read from a pipe and from a file.
    const std::size_t count = 100000;
    const std::string stream = write_file("long.bits", frames(count));
    const std::string path = stream + ".json";
    const std::string scan = "{ ulimit -v 16000 && exec \"$0\" scan --stream --json";
    const struct {
        const char* name;
        std::string script;
        bool into_file;  // the count is that of the file's lines, not what the script prints
    } ways[] = {
        {"from a pipe into a file", "cat \"$1\" | " + scan + " >\"$2\"; }", true},
        {"from a pipe into /dev/null", "cat \"$1\" | " + scan + " >/dev/null; }", false},
        {"from a pipe into a pipe", "cat \"$1\" | " + scan + "; } | wc -l", false},
        {"from a file into a file", scan + " \"$1\" >\"$2\"; }", true},
        {"from a file into /dev/null", scan + " \"$1\" >/dev/null; }", false},
        {"from a file into a pipe", scan + " \"$1\"; } | wc -l", false},
    };
    for (const auto& way : ways) {
        const auto run = testsupport::run_program(
            "/bin/sh", {"sh", "-c", way.script, RADIOFRAME_BIN, stream, path});
        EXPECT_EQ(run.err, "") << way.name;
        EXPECT_EQ(run.status, 0) << way.name;
        if (way.into_file) {
            const std::string written = read_whole(path);
            EXPECT_EQ(lines_in(written), count) << way.name;
            EXPECT_EQ(good_frames_in(written), count) << way.name;
        } else if (run.out != "") {
            EXPECT_EQ(std::stoul(run.out), count) << way.name;
        }
    }
    std::remove(stream.c_str());
    std::remove(path.c_str());
}

TEST(output_test, a_stopped_stream_keeps_every_frame_it_wrote_in_order)
{
    // A stop while the frames come faster than they are written leaves the
    // first frames of the whole run, each a whole line, and ends the run by
    // its signal.
    const std::string stream = write_file("stopped.bits", frames(100000));
    const std::string path = stream + ".json";
    // A job that the shell starts in the background ignores SIGINT unless told otherwise.
    const struct {
        const char* name;
        const char* script;
    } ways[] = {
        {"by name", "env --default-signal=INT \"$0\" scan --stream --json \"$1\""},
        {"through a pipe", "cat \"$1\" | env --default-signal=INT \"$0\" scan --stream --json"},
    };
    for (const auto& way : ways) {
        const auto whole =
            testsupport::run_program("/bin/sh", {"sh", "-c", way.script, RADIOFRAME_BIN, stream});
        ASSERT_EQ(whole.status, 0) << way.name;
        const struct {
            const char* name;
            int status;
        } signals[] = {{"TERM", 128 + SIGTERM}, {"INT", 128 + SIGINT}};
        for (const auto& signal : signals) {
            // Stopped once its first block is out, long before its end.
            std::remove(path.c_str());
            const auto stopped = testsupport::run_program(
                "/bin/sh", {"sh", "-c",
                            std::string(way.script) +
                                " >\"$2\" & pid=$!; until [ -s \"$2\" ]; do sleep 0.01; done; "
                                "kill -" +
                                signal.name + " $pid; wait $pid; echo $?",
                            RADIOFRAME_BIN, stream, path});
            EXPECT_EQ(stopped.out, std::to_string(signal.status) + "\n")
                << signal.name << ", " << way.name;
            const std::string kept = read_whole(path);
            EXPECT_FALSE(kept.empty()) << signal.name << ", " << way.name;
            EXPECT_EQ(kept.back(), '\n') << signal.name << ", " << way.name;
            EXPECT_TRUE(whole.out.compare(0, kept.size(), kept) == 0)
                << signal.name << ", " << way.name;
        }
    }
    std::remove(stream.c_str());
    std::remove(path.c_str());
}

TEST(output_test, an_input_that_is_its_own_output_is_refused)
{
    const std::string path = write_file("own.bits", frames(2));
    const std::string before = read_whole(path);
    const struct {
        const char* name;
        const char* script;
        std::string shown;
    } ways[] = {
        {"records by name", "\"$0\" scan \"$1\" >>\"$1\"", path},
        {"a stream by name", "\"$0\" scan --stream \"$1\" >>\"$1\"", path},
        {"a stream on standard input", "\"$0\" scan --stream <\"$1\" >>\"$1\"", "-"},
        {"a stream among other inputs", "\"$0\" scan --stream /dev/null \"$1\" >>\"$1\"", path},
    };
    for (const auto& way : ways) {
        const auto run =
            testsupport::run_program("/bin/sh", {"sh", "-c", way.script, RADIOFRAME_BIN, path});
        EXPECT_EQ(run.err, "radioframe: " + way.shown + ": input file is output file\n")
            << way.name;
        EXPECT_EQ(run.status, 2) << way.name;
        EXPECT_TRUE(read_whole(path) == before) << way.name << ": the file changed";
    }
    std::remove(path.c_str());
}

TEST(output_test, long_lines_fit_a_memory_limit_with_any_number_of_helpers)
{
    if (!address_space_is_the_programs())
        GTEST_SKIP() << "the limit on address space is not the program's alone here";
    // 8 008 records, every 1 001st a line of 4 MiB random bits, the others a
    // frame each: 35 MB, which the processors the test may use share. What
    // one processor converts in an address space, all of them convert too,
    // with the same output.
    std::mt19937 random(4);
    std::string long_line(4 << 20, '0');
    for (char& bit : long_line)
        bit = static_cast<char>('0' + (random() & 1));
    const std::string& frame = SENT;
    std::string records;
    for (int i = 1; i <= 8008; ++i)
        records += (i % 1001 == 0 ? long_line : frame) + "\n";
    const std::string path = write_file("long_lines.txt", records);
    records.clear();
    long_line.clear();
    for (const char* command : {"scan --json", "inspect", "expand"}) {
        // The output's check sum and size, then the status.
        const auto run_under = [&](const std::string& limit) {
            return testsupport::run_program("/bin/sh",
                                            {"sh", "-c",
                                             "{ ulimit -v " + limit + " && \"$0\" " + command +
                                                 " \"$1\"; echo \"status $?\" >&2; } | cksum",
                                             RADIOFRAME_BIN, path});
        };
        const auto unlimited = run_under("unlimited");
        for (const char* limit : {"100000", "200000", "300000"}) {
            const auto limited = run_under(limit);
            EXPECT_EQ(limited.err, unlimited.err) << command << " at ulimit -v " << limit;
            EXPECT_EQ(limited.out, unlimited.out) << command << " at ulimit -v " << limit;
        }
    }
    std::remove(path.c_str());
}

TEST(output_test, long_lines_fit_a_memory_limit_whatever_the_scheduling)
{
    if (!address_space_is_the_programs())
        GTEST_SKIP() << "the limit on address space is not the program's alone here";
    // Lines of 4 MiB among short ones, every sixth range: copies run side by
    // side, so that their threads are held up in every order, each under a
    // limit that two helpers and one long line at a time fit. Each gives the
    // output and status of the run without a limit.
    std::mt19937 random(26);
    std::string long_line(4 << 20, '0');
    for (char& bit : long_line)
        bit = static_cast<char>('0' + (random() & 1));
    std::string records;
    for (int i = 1; i <= 12012; ++i)
        records += (i % 1001 == 0 ? long_line : SENT) + "\n";
    const std::string path = write_file("long_lines_side_by_side.txt", records);
    records.clear();
    long_line.clear();
    for (const char* command : {"inspect", "scan --json"}) {
        // Each copy's output check sum and size, then its status, a line each.
        const auto run_copies = [&](const std::string& limit, int copies) {
            const std::string one = "{ ulimit -v " + limit + " && \"$0\" " + command +
                                    " \"$1\"; echo \"status $?\"; } 2>&1 | cksum";
            std::string script;
            for (int copy = 0; copy < copies; ++copy)
                script += "(" + one + ") > \"$1.$$." + std::to_string(copy) + "\" & ";
            script += "wait; cat \"$1.$$.\"*; rm -f \"$1.$$.\"*";
            return testsupport::run_program("/bin/sh", {"sh", "-c", script, RADIOFRAME_BIN, path});
        };
        const std::string unlimited = run_copies("unlimited", 1).out;
        std::string expected;
        for (int copy = 0; copy < 6; ++copy)
            expected += unlimited;
        for (const char* limit : {"200000", "250000"})
            EXPECT_EQ(run_copies(limit, 6).out, expected) << command << " at ulimit -v " << limit;
    }
    std::remove(path.c_str());
}

}  // namespace
