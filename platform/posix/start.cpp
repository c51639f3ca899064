// The standard descriptors and the stop signals.
#include "platform.h"
#include "wake.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <ctime>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace {

// Every signal whose default would end the run with the adapter and the
// terminal left changed, SIGQUIT's core dump included; SIGPIPE too: a reader
// of standard output that went away (| head) ends the run as a stop does.
constexpr int stop_signals[] = {SIGINT,  SIGTERM, SIGHUP,  SIGQUIT,
                                SIGUSR1, SIGUSR2, SIGALRM, SIGPIPE};

volatile std::sig_atomic_t stop_signal = 0;
volatile std::sig_atomic_t catching = 0;
volatile std::sig_atomic_t interrupt_pending = 0;
// When the last interrupt came, in milliseconds of the monotonic clock; 0 for
// none yet. A second within a second is a stop.
std::atomic<long> last_interrupt_ms{0};
static_assert(std::atomic<long>::is_always_lock_free);
constexpr long double_interrupt_ms = 1000;

// Written by the handler, watched by every wait: a signal that comes after a
// wait's last look at the flags still ends it, without a signal mask
// changed around each wait. Both ends close on exec and never block.
int wake_pipe[2] = {-1, -1};

void wake_waits() {
    if (wake_pipe[1] >= 0) {
        const char byte = 1;
        [[maybe_unused]] const ssize_t n = write(wake_pipe[1], &byte, 1);
    }
}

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
        wake_waits();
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
    wake_waits();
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
    if (wake_pipe[0] < 0 && pipe2(wake_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        wake_pipe[0] = wake_pipe[1] = -1;
    }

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

int posix_wait(pollfd* watch, nfds_t count, std::uint32_t ms) {
    if (platform_stop_signal() != 0 || platform_interrupt_pending()) {
        return 0;
    }
    watch[count] = {wake_pipe[0], POLLIN, 0};
    const timespec timeout{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000L};
    int ready = ppoll(watch, count + 1, &timeout, nullptr);
    if (ready > 0 && (watch[count].revents & POLLIN) != 0) {
        // What the pipe holds was for a signal seen by now: the flags keep
        // it, and the next wait looks at them first.
        char drained[64];
        while (read(wake_pipe[0], drained, sizeof drained) > 0) {
        }
        --ready;
    }
    return ready;
}
