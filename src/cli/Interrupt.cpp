#include "cli/Interrupt.h"

#include "core/StopRequest.h"

#include <signal.h>

namespace veltrane {

namespace {

// A signal handler can reach nothing but static storage; lock-free atomics are safe there.
InterruptFlags flags;
static_assert(std::atomic<bool>::is_always_lock_free);

extern "C" void OnInterrupt(int) {
    if (flags.stop.exchange(true)) flags.cancel.store(true);
    // The layers below (the history's waits on its server) see the same request.
    RequestProcessStop();
}

} // namespace

InterruptFlags& InstallInterruptHandler() {
    struct sigaction action {};
    action.sa_handler = OnInterrupt;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    signal(SIGPIPE, SIG_IGN);
    return flags;
}

} // namespace veltrane
