// entry.cpp -- radioframe's program: the environment and the arguments, then
// the handler that the table of commands names.
#include "entry.hpp"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <new>
#include <string_view>
#include <vector>

#include <unistd.h>

#include "io/input.hpp"
#include "io/output.hpp"
#include "io/stop.hpp"
#include "options.hpp"

namespace cli {
namespace {

// Colour on a terminal, unless NO_COLOR (set and not empty) asks for none
// or the terminal is a dumb one.
bool use_colour()
{
    const char* const no_colour = std::getenv("NO_COLOR");
    const char* const term = std::getenv("TERM");
    return isatty(STDOUT_FILENO) == 1 && (no_colour == nullptr || *no_colour == '\0') &&
           (term == nullptr || std::string_view(term) != "dumb");
}

int run_main(int argc, char** argv)
{
    const std::vector<std::string_view> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    Parsed parsed = parse_arguments(args);
    switch (parsed.request) {
        case Request::usage:
            std::fprintf(stderr, "radioframe: %s\n", parsed.error.c_str());
            print_short_usage(stderr);
            return STATUS_TROUBLE;
        case Request::help:
            print_help(stdout, parsed);
            return std::fflush(stdout) == 0 ? STATUS_OK : STATUS_TROUBLE;
        case Request::version:
            std::printf("radioframe %s\n", RADIOFRAME_VERSION);
            return std::fflush(stdout) == 0 ? STATUS_OK : STATUS_TROUBLE;
        case Request::run:
            break;
    }
    parsed.options.colour = use_colour();
    Sink out = open_sink(stdout);
    stop::watch();
    const int status = command_info(parsed.options.command).run(parsed.options, out, stderr);
    stop::finish();
    return status;
}

}  // namespace

int main_entry(int argc, char** argv) noexcept
{
    try {
        return run_main(argc, argv);
    } catch (const std::bad_alloc&) {
        std::fprintf(stderr, "radioframe: out of memory\n");
    } catch (const std::exception& error) {
        std::fprintf(stderr, "radioframe: %s\n", error.what());
    } catch (...) {
        std::fprintf(stderr, "radioframe: unexpected error\n");
    }
    return STATUS_TROUBLE;
}

}  // namespace cli
