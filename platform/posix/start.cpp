// The standard descriptors and the stop signals.
#include "platform.h"

#include <cerrno>
#include <csignal>

#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr int stop_signals[] = {SIGINT, SIGTERM, SIGHUP};

volatile std::sig_atomic_t stop_signal = 0;

// Only async-signal-safe calls. A read of standard input blocked now fails
// with EINTR (no SA_RESTART); the null device put in its place ends every
// later read at once, so no read can start after the check and block.
void on_stop(int signal) {
    const int saved = errno;
    if (stop_signal == 0) {
        stop_signal = signal;
    }
    const int null = open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (null >= 0) {
        dup2(null, STDIN_FILENO);
        if (null != STDIN_FILENO) {
            close(null);
        }
    }
    errno = saved;
}

void open_if_closed(int fd, int flags) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) {
        return;
    }
    // The lowest free descriptor is fd itself, the lower ones being open.
    const int null = open("/dev/null", flags);
    if (null >= 0 && null != fd) {
        dup2(null, fd);
        close(null);
    }
}

} // namespace

void platform_start() {
    open_if_closed(STDIN_FILENO, O_WRONLY);
    open_if_closed(STDOUT_FILENO, O_WRONLY);
    open_if_closed(STDERR_FILENO, O_WRONLY);

    struct sigaction action {};
    action.sa_handler = on_stop;
    sigemptyset(&action.sa_mask);
    for (int signal : stop_signals) {
        sigaddset(&action.sa_mask, signal);
    }
    action.sa_flags = 0;
    for (int signal : stop_signals) {
        sigaction(signal, &action, nullptr);
    }
    // A file size limit reached then fails the write, which is reported and
    // cleaned up, instead of killing the run with a temporary file left.
    std::signal(SIGXFSZ, SIG_IGN);
}

int platform_stop_signal() {
    return stop_signal;
}
