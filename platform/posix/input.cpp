// Sleeping until standard input can be read: one ppoll() on descriptor 0.
#include "platform.h"

#include <csignal>

#include <poll.h>
#include <unistd.h>

bool platform_input_wait(std::uint32_t ms) {
    pollfd watch{STDIN_FILENO, POLLIN, 0};
    const timespec timeout{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000L};
    // Signals are let in only inside ppoll, so that a stop signal or an
    // interrupt is either seen by the check or ends the wait.
    sigset_t all, before;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, &before);
    const bool quiet = platform_stop_signal() == 0 && !platform_interrupt_pending();
    const int ready = quiet ? ppoll(&watch, 1, &timeout, &before) : 0;
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    return ready > 0;
}
