/*
 * Starts a program with posix_spawn and gathers its output and exit status. run_program sets up
 * the child's standard streams, spawns it, closes its own copies of the child's ends, lets drain
 * read the pipes to their end, and only then waits for the process. That order matters: a write
 * end left open in the parent would keep drain from seeing end of file, and waiting first could
 * block for good on a child stuck at a full pipe.
 */
#include "run_program.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <stdexcept>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace testsupport {
namespace {

void check(bool ok, const char* what)
{
    if (!ok)
        throw std::runtime_error(std::string(what) + " failed");
}

// Reads both pipes until each reports end of file, so that neither can fill
// up and stall the child.
void drain(int out_fd, int err_fd, std::string& out, std::string& err)
{
    pollfd fds[2] = {{out_fd, POLLIN, 0}, {err_fd, POLLIN, 0}};
    std::string* sinks[2] = {&out, &err};
    int open_count = (out_fd >= 0) + (err_fd >= 0);
    // A negative descriptor means standard output is not captured; poll skips such entries.
    if (out_fd < 0)
        fds[0].fd = -1;
    char chunk[65536];
    while (open_count > 0) {
        if (poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            check(false, "poll");
        }
        for (int i = 0; i < 2; ++i) {
            // Any event leads to a read, not just POLLIN, since a hang-up can arrive alone and the
            // read then returns the 0 that ends the stream.
            if (fds[i].fd < 0 || fds[i].revents == 0)
                continue;
            const ssize_t got = read(fds[i].fd, chunk, sizeof chunk);
            if (got > 0) {
                sinks[i]->append(chunk, static_cast<std::size_t>(got));
            } else if (got == 0 || errno != EINTR) {
                // drain closes the descriptors it was given. A read error other than an
                // interrupted call ends the stream just as end of file does.
                close(fds[i].fd);
                fds[i].fd = -1;
                --open_count;
            }
        }
    }
}

// The command in front of the program's own argument vector under valgrind.
constexpr std::array<const char*, 5> VALGRIND = {
    "valgrind", "--error-exitcode=1", "--leak-check=full", "--quiet", "--trace-children=no"};

// Used for the message of a failed start, because an argument beyond the system's limit is one
// possible cause.
std::size_t longest_argument(const std::vector<std::string>& args)
{
    std::size_t longest = 0;
    for (const std::string& arg : args)
        longest = std::max(longest, arg.size());
    return longest;
}

}  // namespace

bool under_valgrind()
{
    const char* const value = std::getenv("RADIOFRAME_VALGRIND");
    return value != nullptr && *value != '\0';
}

std::size_t case_stride() { return under_valgrind() ? 5 : 1; }

ProgramRun run_program(const std::string& path, const std::vector<std::string>& args,
                       const std::string& stdout_path)
{
    // The value -1 marks a descriptor that is not in use; the closing code below tests for it.
    int out_pipe[2] = {-1, -1};
    int err_pipe[2] = {-1, -1};
    int out_file = -1;
    const bool closed = stdout_path == CLOSED_STDOUT;
    if (stdout_path.empty()) {
        check(pipe2(out_pipe, O_CLOEXEC) == 0, "pipe");
    } else if (!closed) {
        // Without O_CREAT the file has to exist already, or the check throws.
        out_file = open(stdout_path.c_str(), O_WRONLY | O_CLOEXEC);
        check(out_file >= 0, "open stdout file");
    }
    check(pipe2(err_pipe, O_CLOEXEC) == 0, "pipe");
    const int devnull = open("/dev/null", O_RDONLY | O_CLOEXEC);
    check(devnull >= 0, "open /dev/null");

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The copies at 0, 1 and 2 stay open in the child, while the originals vanish at exec through
    // O_CLOEXEC.
    posix_spawn_file_actions_adddup2(&actions, devnull, 0);
    if (closed) {
        posix_spawn_file_actions_addclose(&actions, 1);
    } else {
        posix_spawn_file_actions_adddup2(&actions, out_file >= 0 ? out_file : out_pipe[1], 1);
    }
    posix_spawn_file_actions_adddup2(&actions, err_pipe[1], 2);

    std::vector<char*> argv;
    argv.reserve(args.size() + VALGRIND.size() + 1);
    const bool valgrind = under_valgrind() && !args.empty() && args[0] == path;
    if (valgrind) {
        for (const char* const word : VALGRIND)
            argv.push_back(const_cast<char*>(word));
    }
    for (const std::string& arg : args)
        argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);

    pid_t pid = 0;
    // posix_spawnp searches PATH for valgrind, while path is used as given. Both return an error
    // number, which the message below reports.
    const int spawned =
        valgrind ? posix_spawnp(&pid, VALGRIND[0], &actions, nullptr, argv.data(), environ)
                 : posix_spawn(&pid, path.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(devnull);
    if (out_file >= 0)
        close(out_file);
    if (out_pipe[1] >= 0)
        close(out_pipe[1]);
    close(err_pipe[1]);
    if (spawned != 0) {
        if (out_pipe[0] >= 0)
            close(out_pipe[0]);
        close(err_pipe[0]);
        throw std::runtime_error("cannot start " + path + ": error " + std::to_string(spawned) +
                                 " (longest argument " + std::to_string(longest_argument(args)) +
                                 " bytes)");
    }

    ProgramRun run;
    drain(out_pipe[0], err_pipe[0], run.out, run.err);
    int wstatus = 0;
    // A wait interrupted by a signal is repeated; any other failure throws.
    while (waitpid(pid, &wstatus, 0) < 0)
        check(errno == EINTR, "waitpid");
    // A child killed by signal 11, for example, gives 139.
    run.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
    return run;
}

ProgramRun run_codec(const std::string& path, const std::string& mode, const std::string& bits)
{
    return run_program(path, {path, mode, bits});
}

}  // namespace testsupport
