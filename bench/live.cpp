// The live console and the monitor over a pseudo-terminal that stands in for
// an adapter handing every byte over at once (no latency timer):
//
//   xbee-bench-live latency ROUNDS PROGRAM     a frame's last byte written to
//                                              its dump line on the monitor's
//                                              output, ROUNDS times
//   xbee-bench-live idle SECONDS PROGRAM       --live with nothing arriving
//                                              and nothing typed
//   xbee-bench-live stream SECONDS PROGRAM     --monitor under IO samples
//                                              back to back at 115200 baud
//
// Processor time is the program's own (/proc/PID/schedstat, nanoseconds),
// read before it is stopped. Prints one line:
//   latency MEDIAN_MS MAX_MS
//   idle WALL_MS CPU_MS
//   stream WALL_MS CPU_MS SENT SHOWN
#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

double ms_between(Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double, std::milli>(b - a).count();
}

// A modem status and an IO sample, as the radio sends them, and their dump lines.
const unsigned char status_frame[] = {0x7E, 0x00, 0x02, 0x8A, 0x06, 0x6F};
const char* status_dump = "7E 0 2 8A 6 6F . crc ok\n";
const unsigned char sample_frame[] = {0x7E, 0x00, 0x14, 0x92, 0x00, 0x13, 0xA2, 0x00,
                                      0x40, 0x62, 0xF1, 0xE3, 0x3E, 0x21, 0x01, 0x01,
                                      0x00, 0x1C, 0x02, 0x00, 0x14, 0x02, 0x25, 0x88};
const char* sample_dump =
    "7E 0 14 92 0 13 A2 0 40 62 F1 E3 3E 21 1 1 0 1C 2 0 14 2 25 88 . crc ok\n";
constexpr double line_bytes_per_s = 115200.0 / 10;

struct Console {
    pid_t pid = -1;
    int radio = -1; // the pty's master: what the bench writes is what the radio sent
    int out = -1;   // the program's standard output
    int input = -1; // its standard input, held open and silent
    std::string shown;
};

Console start(const char* program, const std::vector<const char*>& options) {
    Console c;
    int slave = -1;
    char name[128];
    if (openpty(&c.radio, &slave, name, nullptr, nullptr) != 0) {
        std::perror("openpty");
        std::exit(1);
    }
    termios raw{};
    tcgetattr(slave, &raw);
    cfmakeraw(&raw);
    tcsetattr(slave, TCSANOW, &raw);
    int out[2], in[2];
    if (pipe(out) != 0 || pipe(in) != 0) {
        std::exit(1);
    }
    char folder[] = "/tmp/xbee-bench-live-XXXXXX";
    if (mkdtemp(folder) == nullptr) {
        std::exit(1);
    }
    // An address file of no records: the targets stay zero.
    std::ofstream(std::string(folder) + "/xbee_adr.cfg");
    c.pid = fork();
    if (c.pid == 0) {
        if (chdir(folder) != 0 || dup2(in[0], 0) < 0 || dup2(out[1], 1) < 0) {
            _exit(126);
        }
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, 2);
        std::vector<const char*> argv = {program, "--device", name};
        argv.insert(argv.end(), options.begin(), options.end());
        argv.push_back(nullptr);
        execv(program, const_cast<char* const*>(argv.data()));
        _exit(127);
    }
    close(slave);
    close(out[1]);
    close(in[0]);
    c.out = out[0];
    c.input = in[1];
    fcntl(c.out, F_SETFL, O_NONBLOCK);
    return c;
}

// Takes what the program has shown, waiting up to ms for some.
void take_output(Console& c, int ms) {
    pollfd watch{c.out, POLLIN, 0};
    if (poll(&watch, 1, ms) > 0) {
        char chunk[65536];
        const ssize_t n = read(c.out, chunk, sizeof chunk);
        if (n > 0) {
            c.shown.append(chunk, static_cast<std::size_t>(n));
        }
    }
}

bool wait_for(Console& c, const std::string& text, std::size_t from, int limit_ms) {
    const Clock::time_point end = Clock::now() + std::chrono::milliseconds(limit_ms);
    while (c.shown.find(text, from) == std::string::npos) {
        if (Clock::now() >= end) {
            return false;
        }
        take_output(c, 5);
    }
    return true;
}

std::size_t count_of(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++n;
    }
    return n;
}

// The program's processor time so far, from its own scheduler statistics.
double cpu_ms(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/schedstat");
    unsigned long long ns = 0;
    stat >> ns;
    return static_cast<double>(ns) / 1e6;
}

void stop(Console& c) {
    kill(c.pid, SIGTERM);
    waitpid(c.pid, nullptr, 0);
}

void write_all(int fd, const unsigned char* bytes, std::size_t size) {
    while (size > 0) {
        const ssize_t n = write(fd, bytes, size);
        if (n <= 0) {
            return;
        }
        bytes += n;
        size -= static_cast<std::size_t>(n);
    }
}

int latency(int rounds, const char* program) {
    Console c = start(program, {"--monitor"});
    if (!wait_for(c, "Baud", 0, 5000)) {
        std::fprintf(stderr, "xbee-bench-live: the monitor did not start\n");
        return 1;
    }
    std::vector<double> times;
    for (int i = 0; i < rounds; ++i) {
        take_output(c, 50);
        const std::size_t from = c.shown.size();
        write_all(c.radio, status_frame, sizeof status_frame);
        const Clock::time_point sent = Clock::now();
        if (!wait_for(c, status_dump, from, 2000)) {
            std::fprintf(stderr, "xbee-bench-live: frame %d not shown\n", i);
            return 1;
        }
        times.push_back(ms_between(sent, Clock::now()));
    }
    stop(c);
    std::sort(times.begin(), times.end());
    std::printf("latency %.3f %.3f\n", times[times.size() / 2], times.back());
    return 0;
}

int idle(double seconds, const char* program) {
    Console c = start(program, {"--live"});
    if (!wait_for(c, "Target #0 -> ", 0, 5000)) {
        std::fprintf(stderr, "xbee-bench-live: no prompt\n");
        return 1;
    }
    const double before = cpu_ms(c.pid);
    const Clock::time_point start_time = Clock::now();
    usleep(static_cast<useconds_t>(seconds * 1e6));
    const double used = cpu_ms(c.pid) - before;
    const double wall = ms_between(start_time, Clock::now());
    stop(c);
    std::printf("idle %.0f %.3f\n", wall, used);
    return 0;
}

int stream(double seconds, const char* program) {
    Console c = start(program, {"--monitor"});
    if (!wait_for(c, "Baud", 0, 5000)) {
        std::fprintf(stderr, "xbee-bench-live: the monitor did not start\n");
        return 1;
    }
    const double before = cpu_ms(c.pid);
    const Clock::time_point start_time = Clock::now();
    std::size_t sent = 0;
    for (;;) {
        const double passed = ms_between(start_time, Clock::now());
        if (passed >= seconds * 1000) {
            break;
        }
        // The frames the line has carried by now, back to back.
        const auto due =
            static_cast<std::size_t>(passed / 1000 * line_bytes_per_s / sizeof sample_frame);
        for (; sent < due; ++sent) {
            write_all(c.radio, sample_frame, sizeof sample_frame);
        }
        take_output(c, 2);
    }
    const double wall = ms_between(start_time, Clock::now());
    // What was sent is shown within a moment.
    for (int i = 0; i < 100 && count_of(c.shown, sample_dump) < sent; ++i) {
        take_output(c, 20);
    }
    const double used = cpu_ms(c.pid) - before;
    stop(c);
    std::printf("stream %.0f %.3f %zu %zu\n", wall, used, sent, count_of(c.shown, sample_dump));
    return 0;
}

} // namespace

int main(int argc, char* argv[]) {
    char program[4096];
    if (argc != 4 || realpath(argv[3], program) == nullptr) {
        std::fputs("usage: xbee-bench-live latency|idle|stream N PROGRAM\n", stderr);
        return 2;
    }
    std::signal(SIGPIPE, SIG_IGN);
    const std::string mode = argv[1];
    const double n = std::atof(argv[2]);
    if (mode == "latency") {
        return latency(static_cast<int>(n), program);
    }
    if (mode == "idle") {
        return idle(n, program);
    }
    if (mode == "stream") {
        return stream(n, program);
    }
    std::fputs("usage: xbee-bench-live latency|idle|stream N PROGRAM\n", stderr);
    return 2;
}
