// radioframe -- files of captures through the frame, payload, line and chip codecs.
//
// One command per run, one output line per record (a line of the inputs), in
// order; see options.hpp for the command line and convert.hpp for what each
// record gives. The work is done by the functions of radioframe_cli; this
// file only reads the environment and the arguments.
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <new>
#include <string_view>
#include <vector>

#include <unistd.h>

#include "options.hpp"
#include "output.hpp"
#include "run.hpp"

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
    cli::Parsed parsed = cli::parse_arguments(args);
    switch (parsed.request) {
        case cli::Request::usage:
            std::fprintf(stderr, "radioframe: %s\n", parsed.error.c_str());
            cli::print_short_usage(stderr);
            return cli::STATUS_TROUBLE;
        case cli::Request::help:
            cli::print_help(stdout, parsed);
            return std::fflush(stdout) == 0 ? cli::STATUS_OK : cli::STATUS_TROUBLE;
        case cli::Request::version:
            std::printf("radioframe %s\n", RADIOFRAME_VERSION);
            return std::fflush(stdout) == 0 ? cli::STATUS_OK : cli::STATUS_TROUBLE;
        case cli::Request::run:
            break;
    }
    parsed.options.colour = use_colour();
    cli::Sink out = cli::open_sink(stdout);
    return cli::run(parsed.options, out, stderr);
}

}  // namespace

int main(int argc, char** argv)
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
    return cli::STATUS_TROUBLE;
}
