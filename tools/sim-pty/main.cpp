// xbee-sim-pty: the simulated XBee network behind a pseudo-terminal, for
// xbee-console's Linux back end and for any other serial tool.
//
// Prints the path of the terminal's slave side on standard output and serves
// until standard input closes or the program is killed. Each time a program
// opens the terminal the radios power up anew, as when an adapter is plugged
// in; the line the program sets (speed, stop bits) reaches the simulation.
// A pseudo-terminal always carries eight data bits and no parity, whatever
// is asked of it. XBEE_SIM_TALLY names a file for the count of frames handed
// over (tally.h).
#include "line.h"
#include "network.h"
#include "options.h"
#include "tally.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace {

std::uint32_t now_ms() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::uint32_t>(static_cast<std::uint64_t>(now.tv_sec) * 1000u +
                                      static_cast<std::uint64_t>(now.tv_nsec) / 1000000u);
}

// A client flushes its input right after it opens and sets the line; bytes
// handed over before that would be lost, so the network waits this long
// after an open or a change of the line.
constexpr std::uint32_t settle_ms = 50;
// How often the line and the client's presence are looked at.
constexpr int watch_ms = 5;

int open_master(std::string& slave) {
    const int master = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) {
        return -1;
    }
    slave = ptsname(master);
    // Opened and closed once, so that the master reports a hang-up until a
    // client opens the slave; raw, so that nothing echoes back meanwhile.
    const int once = open(slave.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (once < 0) {
        return -1;
    }
    termios t{};
    tcgetattr(once, &t);
    cfmakeraw(&t);
    tcsetattr(once, TCSANOW, &t);
    close(once);
    return master;
}

bool client_present(int master) {
    pollfd watch{master, POLLOUT, 0};
    return poll(&watch, 1, 0) >= 0 && (watch.revents & POLLHUP) == 0;
}

} // namespace

int main(int argc, char* argv[]) {
    sim_pty::Options options;
    if (const int code = sim_pty::take_options(argc, argv, options); code != sim_pty::options_run) {
        return code;
    }
    std::string slave;
    const int master = open_master(slave);
    if (master < 0) {
        std::perror("xbee-sim-pty: no pseudo-terminal");
        return 1;
    }
    std::printf("%s\n", slave.c_str());
    std::fflush(stdout);

    xbee_sim::Network network;
    bool present = false;
    xbee_sim::LineSettings line{};
    std::uint32_t settled_at = 0;
    std::vector<std::uint8_t> pending; // read from the network, not yet taken by the pty

    for (;;) {
        const std::uint32_t now = now_ms();
        if (!present && client_present(master)) {
            present = true;
            network.power_up(now);
            line = xbee_sim::LineSettings{0, 0, 0, 0};
            settled_at = now + settle_ms;
            pending.clear();
            sim_pty::tally_restart();
        } else if (present && !client_present(master)) {
            present = false;
        }

        if (present) {
            termios t{};
            if (tcgetattr(master, &t) == 0 && !sim_pty::same_line(sim_pty::line_of(t), line)) {
                line = sim_pty::line_of(t);
                network.set_line(line, now);
                settled_at = now + settle_ms;
            }
            std::uint8_t chunk[512];
            for (ssize_t n; (n = read(master, chunk, sizeof chunk)) > 0;) {
                network.write(chunk, static_cast<std::size_t>(n), now);
            }
            if (static_cast<std::int32_t>(now - settled_at) >= 0) {
                if (pending.empty() && network.readable(now) > 0) {
                    pending.resize(network.readable(now));
                    pending.resize(network.read(pending.data(), pending.size(), now));
                }
                if (!pending.empty()) {
                    const ssize_t n = write(master, pending.data(), pending.size());
                    if (n > 0) {
                        sim_pty::tally(pending.data(), static_cast<std::size_t>(n));
                        pending.erase(pending.begin(), pending.begin() + n);
                    }
                }
            }
        }

        // Sleeps until input, the next change of the network or the next look.
        int wait = watch_ms;
        if (present) {
            const std::uint32_t next = network.next_change(now_ms());
            if (next < static_cast<std::uint32_t>(wait)) {
                wait = static_cast<int>(next);
            }
        }
        pollfd watch[2] = {{STDIN_FILENO, POLLIN, 0}, {master, POLLIN, 0}};
        // A master without a client reports a hang-up at once; it is watched
        // only while a client is there.
        if (poll(watch, present ? 2 : 1, wait) < 0 && errno != EINTR) {
            return 1;
        }
        if ((watch[0].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
            char discard[256];
            if (read(STDIN_FILENO, discard, sizeof discard) <= 0) {
                sim_pty::tally_save();
                return 0;
            }
        }
    }
}
