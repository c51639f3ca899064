// xbee-sim-pty under a client that writes as fast as the terminal takes:
// its memory stays flat, and once the flood stops it answers again within the
// time its line needs to carry what it had taken.
#include "named.h"
#include "program.h"
#include "sim_pty.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

std::string frame(const std::vector<unsigned char>& data) {
    std::string f = {'\x7E', static_cast<char>(data.size() >> 8), static_cast<char>(data.size())};
    unsigned sum = 0;
    for (unsigned char b : data) {
        f += static_cast<char>(b);
        sum += b;
    }
    f += static_cast<char>(0xFF - (sum & 0xFF));
    return f;
}

struct FloodCase : Named<FloodCase> {
    std::vector<std::string> options;
    speed_t speed;
    unsigned baud;
    std::vector<unsigned char> data; // the frame sent again and again
};

class SimPtyFlood : public testing::TestWithParam<FloodCase> {};

// What the terminal holds now, read without waiting.
void drain(int fd, std::string& into) {
    char chunk[4096];
    for (ssize_t n; (n = read(fd, chunk, sizeof chunk)) > 0;) {
        into.append(chunk, static_cast<std::size_t>(n));
    }
}

long peak_rss_kib(const std::string& tally) {
    std::istringstream lines(tally);
    for (std::string key; lines >> key;) {
        long value = -1;
        lines >> value;
        if (key == "peak_rss_kib") {
            return value;
        }
    }
    return -1;
}

} // namespace

TEST_P(SimPtyFlood, StaysUnder32MiBAndAnswersOnceTheFloodStops) {
    const FloodCase& c = GetParam();
    TempDir dir;
    setenv("XBEE_SIM_TALLY", dir.file("tally").c_str(), 1);
#if defined(__SANITIZE_ADDRESS__)
    // The sanitizer's quarantine of freed blocks is its memory, not the
    // simulator's: kept small, so that the peak measures the simulator.
    setenv("ASAN_OPTIONS", "quarantine_size_mb=1", 0);
#endif
    SimPty sim(XBEE_SIM_PTY, c.options);
    unsetenv("XBEE_SIM_TALLY");
    const int client = open(sim.slave().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(client, 0);
    termios t{};
    tcgetattr(client, &t);
    cfmakeraw(&t);
    cfsetspeed(&t, c.speed);
    tcsetattr(client, TCSANOW, &t);
    usleep(300 * 1000); // its power-up frames and the line's settling

    std::string burst;
    while (burst.size() < 64 * 1024) {
        burst += frame(c.data);
    }
    std::string got;
    std::size_t written = 0;
    for (const auto end = Clock::now() + std::chrono::seconds(4); Clock::now() < end;) {
        const ssize_t n = write(client, burst.data(), burst.size());
        written += n > 0 ? static_cast<std::size_t>(n) : 0;
        drain(client, got);
        pollfd watch{client, POLLIN | POLLOUT, 0};
        poll(&watch, 1, 5);
    }
    // More than its line carries in that time: the flood filled every buffer.
    EXPECT_GT(written, static_cast<std::size_t>(c.baud / 10 * 4));
    tcflush(client, TCOFLUSH); // what the simulator has not taken

    // Whatever it took is carried within the line's time for its buffers;
    // then a query is answered.
    const std::string vr = frame({0x08, 0x5A, 'V', 'R'});
    const std::string answer_head = {'\x88', '\x5A', 'V', 'R', '\x00'};
    bool answered = false;
    for (const auto end = Clock::now() + std::chrono::seconds(60);
         !answered && Clock::now() < end;) {
        usleep(200 * 1000);
        got.clear();
        drain(client, got);
        if (got.empty()) {
            tcflush(client, TCOFLUSH);
            ASSERT_EQ(static_cast<ssize_t>(vr.size()), write(client, vr.data(), vr.size()));
            for (const auto wait = Clock::now() + std::chrono::milliseconds(500);
                 !answered && Clock::now() < wait;) {
                usleep(20 * 1000);
                drain(client, got);
                answered = got.find(answer_head) != std::string::npos;
            }
        }
    }
    EXPECT_TRUE(answered) << "no answer to VR after the flood; last read: " << got.size();
    close(client);
    sim.stop();
    const long peak = peak_rss_kib(dir.read("tally"));
    RecordProperty("peak_rss_kib", static_cast<int>(peak));
    EXPECT_GT(peak, 0) << dir.read("tally");
    EXPECT_LE(peak, 32 * 1024) << "peak resident memory in KiB";
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Clients, SimPtyFlood, testing::Values(
    // Local queries whose answers are longer than the questions.
    FloodCase{"LocalQueries", {}, B9600, 9600, {0x08, 0x01, 'N', 'I'}},
    FloodCase{"LocalQueriesFast", {"--radio-baud", "115200"}, B115200, 115200, {0x08, 0x01, 'S', 'H'}},
    // Data to every node of a large network, each router echoing.
    FloodCase{"BroadcastDataLargeNetwork", {"--nodes", "250", "--radio-baud", "115200"}, B115200, 115200,
              {0x10, 0x01, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFE, 0, 0, 'f', 'l', 'o', 'o', 'd'}},
    // Remote commands to every node of a large network.
    FloodCase{"BroadcastRemoteLargeNetwork", {"--nodes", "250", "--radio-baud", "115200"}, B115200, 115200,
              {0x17, 0x01, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFE, 0x02, 'N', 'I'}},
    // Data for the sleeping end device, held by its parent until it polls.
    FloodCase{"DataForTheSleeper", {"--radio-baud", "115200"}, B115200, 115200,
              {0x10, 0x01, 0x00, 0x13, 0xA2, 0x00, 0x40, 0x62, 0xF1, 0xE3, 0xFF, 0xFE, 0, 0, 'z'}}),
    FloodCase::by_name);
// clang-format on
