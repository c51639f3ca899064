// xbee-sim-pty: the simulated XBee network behind a pseudo-terminal, for
// xbee-console's Linux back end and for any other serial tool.
//
// Prints the path of the terminal's slave side on standard output (and
// points --link at it) and serves until standard input ends or a stop signal
// comes (serving.h). The radios power up
// once, at start, with the settings WR saved (kept in the --state file across
// runs), and stay powered as programs close and open the terminal, as behind
// an adapter that stays plugged in (--power-cycle-on-open: each open powers
// them up anew); the line the program sets (speed, stop bits) reaches the
// simulation.
// A pseudo-terminal always carries eight data bits and no parity, whatever
// is asked of it. XBEE_SIM_TALLY names a file for the count of frames handed
// over (tally.h).
#include "line.h"
#include "link.h"
#include "network.h"
#include "options.h"
#include "platform.h"
#include "safe_text.h"
#include "serving.h"
#include "state_file.h"
#include "tally.h"
#include "timing.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace {

// A client flushes its input right after it opens and sets the line; bytes
// handed over before that would be lost, so the network waits this long
// after an open or a change of the line.
constexpr std::uint32_t settle_ms = 50;
// A pty tells its master of neither an open nor a change of the line, so
// both are looked for: often while a client has just opened or set its line
// (it may set it again), seldom otherwise. Bytes it writes wake the server at
// once, and its line is looked at before they are taken.
constexpr int watch_ms = 5;
constexpr std::uint32_t lively_ms = 1000;
constexpr int idle_watch_ms = 500;
constexpr int absent_watch_ms = 50;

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

// The network as the client on the other side of the terminal sees it.
struct Server {
    int master = -1;
    xbee_sim::Network network;
    bool present = false;
    bool power_cycle_on_open = false;
    xbee_sim::LineSettings line{};
    std::uint32_t settled_at = 0;
    std::uint32_t lively_until = 0;    // looks at the line often until then
    std::vector<std::uint8_t> pending; // read from the network, not yet taken by the pty
};

// A client that opens the terminal finds the radios as the last one left
// them, or just powered up.
void follow_client(Server& server, std::uint32_t now) {
    if (!server.present && client_present(server.master)) {
        server.present = true;
        if (server.power_cycle_on_open) {
            server.network.power_up(now);
        } else {
            server.network.open_port(now);
        }
        server.line = xbee_sim::LineSettings{0, 0, 0, 0};
        server.settled_at = now + settle_ms;
        server.lively_until = now + lively_ms;
        server.pending.clear();
        sim_pty::tally_restart();
    } else if (server.present && !client_present(server.master)) {
        server.present = false;
    }
}

// The line the client set reaches the network.
void follow_line(Server& server, std::uint32_t now) {
    termios t{};
    if (tcgetattr(server.master, &t) == 0 &&
        !sim_pty::same_line(sim_pty::line_of(t), server.line)) {
        server.line = sim_pty::line_of(t);
        server.network.set_line(server.line, now);
        server.settled_at = now + settle_ms;
        server.lively_until = now + lively_ms;
    }
}

// No more than the adapter has room for: the rest waits in the terminal,
// which holds the client's writes off once it is full, as a full adapter
// does. At most one queue's worth a pass, so that a flood cannot stall it.
void take_from_client(Server& server, std::uint32_t now) {
    std::uint8_t chunk[512];
    for (std::size_t taken = 0, room;
         taken < xbee_sim::timing::transmit_queue && (room = server.network.writable(now)) > 0;) {
        const ssize_t n = read(server.master, chunk, std::min(room, sizeof chunk));
        if (n <= 0) {
            return;
        }
        taken += server.network.write(chunk, static_cast<std::size_t>(n), now);
    }
}

// Once the line has settled, as much of what the network has as the pty takes.
void hand_to_client(Server& server, std::uint32_t now) {
    if (static_cast<std::int32_t>(now - server.settled_at) < 0) {
        return;
    }
    std::vector<std::uint8_t>& pending = server.pending;
    if (pending.empty() && server.network.readable(now) > 0) {
        pending.resize(server.network.readable(now));
        pending.resize(server.network.read(pending.data(), pending.size(), now));
    }
    if (!pending.empty()) {
        const ssize_t n = write(server.master, pending.data(), pending.size());
        if (n > 0) {
            sim_pty::tally(pending.data(), static_cast<std::size_t>(n));
            pending.erase(pending.begin(), pending.begin() + n);
        }
    }
}

// Sleeps until input, the next change of the network or the next look. The
// exit code once standard input has ended (0), the wait failed (1) or a stop
// signal came (128 + n), -1 to go on serving.
int wait_for_work(Server& server) {
    int wait = absent_watch_ms;
    if (server.present) {
        const std::uint32_t now = platform_clock_ms();
        const bool lively = static_cast<std::int32_t>(now - server.lively_until) < 0;
        wait = lively ? watch_ms : idle_watch_ms;
        std::uint32_t next = server.network.next_change(now);
        if (static_cast<std::int32_t>(now - server.settled_at) < 0) {
            next = std::min(next, server.settled_at - now);
        }
        if (next < static_cast<std::uint32_t>(wait)) {
            wait = static_cast<int>(next);
        }
    }
    // A full pty wakes it once it takes more; a full adapter once it has
    // room for a chunk again.
    short master_events = server.pending.empty() ? POLLIN : POLLIN | POLLOUT;
    if (server.present && server.network.writable(platform_clock_ms()) == 0) {
        master_events = static_cast<short>(master_events & ~POLLIN);
        const std::uint32_t room = server.network.writable_in(512, platform_clock_ms());
        wait = std::min(wait, static_cast<int>(std::max<std::uint32_t>(room, 1)));
    }
    pollfd watch[2] = {{server.master, master_events, 0}, {STDIN_FILENO, POLLIN, 0}};
    // A master without a client reports a hang-up at once; it is watched
    // only while a client is there.
    pollfd* first = server.present ? &watch[0] : &watch[1];
    const nfds_t count = (server.present ? 1 : 0) + (sim_pty::input_watched() ? 1 : 0);
    if (sim_pty::serving_poll(first, count, wait) < 0 && errno != EINTR) {
        return 1;
    }
    if (sim_pty::stop_signal() != 0) {
        return 128 + sim_pty::stop_signal();
    }
    if (count > 0 && (watch[1].revents & (POLLIN | POLLHUP | POLLERR)) != 0 &&
        sim_pty::input_ended()) {
        return 0;
    }
    return -1;
}

void note(const std::string& path, const char* what, const std::string& why) {
    std::fputs("xbee-sim-pty: ", stderr);
    print_unambiguous(stderr, path.c_str());
    std::fprintf(stderr, ": %s", what);
    print_unambiguous(stderr, why.c_str());
    std::fputc('\n', stderr);
}

// The saved settings from the --state file, and each WR written back to it:
// WR answers an error when it could not be. False (after a line on standard
// error) when the file is another simulator's or cannot be taken whole.
bool keep_state(Server& server, const std::string& path) {
    xbee_sim::SavedSettings saved;
    std::string why;
    const std::vector<xbee_sim::NodeIdentity>& radios = server.network.mesh().nodes;
    // Read first: a path that is no state file (a device) gets no lock file beside it.
    if (!sim_pty::load_state(path, saved, why, radios) || !sim_pty::lock_state(path, why)) {
        note(path, "", why);
        return false;
    }
    server.network.set_saved(saved);
    server.network.on_write([path, &radios](const xbee_sim::SavedSettings& written) {
        std::string failed;
        if (!sim_pty::save_state(path, written, failed, radios)) {
            note(path, "settings not saved, WR answered with an error: ", failed);
            return false;
        }
        return true;
    });
    return true;
}

} // namespace

int main(int argc, char* argv[]) {
    // A file size limit fails the state's write (WR answers an error) rather
    // than ending the simulation.
    std::signal(SIGXFSZ, SIG_IGN);
    // Held back from here on: every end goes through the link's removal.
    sim_pty::serving_start();
    sim_pty::Options options;
    if (const int code = sim_pty::take_options(argc, argv, options); code != sim_pty::options_run) {
        return code;
    }
    Server server;
    server.power_cycle_on_open = options.power_cycle_on_open;
    server.network.set_radio_port(options.radio_bd, options.radio_ap);
    server.network.set_mesh(options.nodes, options.seed, options.zcl_devices, options.xbee3);
    if (options.latency_ms != 0) {
        server.network.set_latency(options.latency_ms, platform_clock_ms());
    }
    if (!options.state.empty() && !keep_state(server, options.state)) {
        return 1;
    }
    // Its power-up frames wait for the first program that opens the terminal.
    server.network.power_up(platform_clock_ms());
    std::string slave;
    server.master = open_master(slave);
    if (server.master < 0) {
        std::perror("xbee-sim-pty: no pseudo-terminal");
        return 1;
    }
    if (std::string why; !options.link.empty() && !sim_pty::make_link(options.link, slave, why)) {
        note(options.link, "", why);
        return 1;
    }
    std::printf("%s\n", slave.c_str());
    std::fflush(stdout);

    for (;;) {
        const std::uint32_t now = platform_clock_ms();
        follow_client(server, now);
        if (server.present) {
            follow_line(server, now);
            take_from_client(server, now);
            hand_to_client(server, now);
        }
        if (const int code = wait_for_work(server); code >= 0) {
            if (!options.link.empty()) {
                sim_pty::remove_link(options.link, slave);
            }
            sim_pty::tally_save();
            return code;
        }
    }
}
