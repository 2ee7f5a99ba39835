#include "stop.hpp"

#include <csignal>
#include <initializer_list>

namespace cli::stop {
namespace {

volatile std::sig_atomic_t caught = 0;

extern "C" void on_stop(int signal) { caught = signal; }

}  // namespace

void watch()
{
    struct sigaction action {};
    action.sa_handler = on_stop;
    sigemptyset(&action.sa_mask);
    // No SA_RESTART: a read or write that waits returns, and the run sees
    // the flag. SA_RESETHAND: the next signal has its usual effect.
    action.sa_flags = static_cast<int>(SA_RESETHAND);
    for (const int signal : {SIGINT, SIGTERM}) {
        // A signal that the run was started to ignore stays ignored.
        struct sigaction before {};
        if (sigaction(signal, &action, &before) == 0 && before.sa_handler == SIG_IGN) {
            sigaction(signal, &before, nullptr);
        }
    }
}

bool requested() { return caught != 0; }

void finish()
{
    const int signal = caught;
    if (signal != 0) {
        std::signal(signal, SIG_DFL);
        std::raise(signal);
    }
}

}  // namespace cli::stop
