// The standard descriptors and the stop signals.
#include "platform.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <ctime>

#include <fcntl.h>
#include <unistd.h>

namespace {

// SIGPIPE too: a reader of standard output that went away (| head) ends the
// run as a stop does, with the adapter put back, instead of killing it.
constexpr int stop_signals[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE};

volatile std::sig_atomic_t stop_signal = 0;
volatile std::sig_atomic_t catching = 0;
volatile std::sig_atomic_t interrupt_pending = 0;
// When the last interrupt came, in milliseconds of the monotonic clock; 0 for
// none yet. A second within a second is a stop.
std::atomic<long> last_interrupt_ms{0};
static_assert(std::atomic<long>::is_always_lock_free);
constexpr long double_interrupt_ms = 1000;

long monotonic_ms() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    // Never 0, which means no interrupt yet.
    return static_cast<long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000 + 1;
}

// An interrupt while catching them; true when it stops the run after all.
bool take_as_interrupt(int signal) {
    if (signal != SIGINT || catching == 0) {
        return false;
    }
    const long now = monotonic_ms();
    const long last = last_interrupt_ms.load();
    if (last != 0 && now - last < double_interrupt_ms) {
        return false;
    }
    last_interrupt_ms.store(now);
    interrupt_pending = 1;
    return true;
}

// Only async-signal-safe calls. A read of standard input blocked now fails
// with EINTR (no SA_RESTART); the null device put in its place ends every
// later read at once, so no read can start after the check and block.
void on_stop(int signal) {
    const int saved = errno;
    if (take_as_interrupt(signal)) {
        errno = saved;
        return;
    }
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

void platform_catch_interrupts(bool on) {
    catching = on ? 1 : 0;
}

bool platform_take_interrupt() {
    if (interrupt_pending == 0) {
        return false;
    }
    interrupt_pending = 0;
    return true;
}

bool platform_interrupt_pending() {
    return interrupt_pending != 0;
}
