#include "serving.h"

#include <cerrno>
#include <ctime>

#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace sim_pty {

namespace {

constexpr int stop_signals[] = {SIGINT, SIGTERM, SIGHUP};

enum class Input { none, stream, terminal };
Input input = Input::none;

volatile std::sig_atomic_t taken = 0;
sigset_t while_asleep;

void take(int signal) {
    taken = signal;
}

bool in_foreground() {
    // Not the controlling terminal (no process group to ask): reading it
    // stops nobody.
    const pid_t group = tcgetpgrp(STDIN_FILENO);
    return group < 0 || group == getpgrp();
}

} // namespace

void serving_start() {
    sigset_t held;
    sigemptyset(&held);
    struct sigaction action {};
    action.sa_handler = take;
    sigemptyset(&action.sa_mask);
    for (const int s : stop_signals) {
        sigaddset(&held, s);
        sigaction(s, &action, nullptr);
    }
    sigprocmask(SIG_BLOCK, &held, &while_asleep);
    for (const int s : stop_signals) {
        sigdelset(&while_asleep, s);
    }
    // A read or a note from the background then fails or goes through
    // instead of stopping the simulation.
    std::signal(SIGTTIN, SIG_IGN);
    std::signal(SIGTTOU, SIG_IGN);

    struct stat in {};
    if (fstat(STDIN_FILENO, &in) != 0) {
        input = Input::none;
    } else if (isatty(STDIN_FILENO)) {
        input = Input::terminal;
    } else if (S_ISCHR(in.st_mode)) {
        input = Input::none;
    } else {
        input = Input::stream;
    }
}

bool input_watched() {
    return input == Input::stream || (input == Input::terminal && in_foreground());
}

bool input_ended() {
    char discard[256];
    const ssize_t n = read(STDIN_FILENO, discard, sizeof discard);
    if (n > 0 || (n < 0 && (errno == EINTR || errno == EAGAIN))) {
        return false;
    }
    // Sent to the background between the look and the read.
    return !(n < 0 && errno == EIO && input == Input::terminal && !in_foreground());
}

int serving_poll(pollfd* fds, nfds_t count, int timeout_ms) {
    const timespec timeout = {timeout_ms / 1000, (timeout_ms % 1000) * 1000000L};
    return ppoll(fds, count, timeout_ms < 0 ? nullptr : &timeout, &while_asleep);
}

int stop_signal() {
    // ppoll() lets a signal in only when nothing else woke it: one that came
    // with the input's end still waits.
    sigset_t waiting;
    if (taken == 0 && sigpending(&waiting) == 0) {
        for (const int s : stop_signals) {
            if (sigismember(&waiting, s) == 1) {
                taken = s;
            }
        }
    }
    return taken;
}

} // namespace sim_pty
