// The range test end to end on the simulated network: packets to a target's
// loopback cluster and back, the signal strength of the link the simulator
// draws, a target that is nowhere, Ctrl-C at a terminal.
#include "mesh.h"
#include "program.h"
#include "terminal.h"
#include "topology.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

// Runs the console's range test and throughput test against the simulated network and checks the
// printed reports with regular expressions. Expected figures come from outside the console: the
// simulator's link quality and delivery shares, and frame sizes added up by hand. Most tests go
// through the helper below, which starts the virtual-clock simulator with no input and returns
// exit code and output. Exit code 0 stands for a test that got echoes, 1 for one that got none
// back, 2 for a usage error. The two terminal tests use the real-time simulator, since they
// interrupt a test while it runs.
ProgramRun console(const std::vector<std::string>& arguments, const std::string& folder) {
    std::vector<std::string> command = {XBEE_SIM_VIRTUAL};
    command.insert(command.end(), arguments.begin(), arguments.end());
    return run_program(command, folder, "");
}

// The address file gives the target numbers their addresses, so it has to be in the folder before
// the console starts; the constructor sees to that.
struct Folder {
    Folder() { dir.write("xbee_adr.cfg", read_file(XBEE_SIM_ADDRESS_FILE)); }
    TempDir dir;
};

// Every value of a capture group, as numbers.
std::vector<int> numbers(const std::string& text, const std::string& pattern) {
    std::vector<int> found;
    const std::regex re(pattern);
    for (auto it = std::sregex_iterator(text.begin(), text.end(), re); it != std::sregex_iterator();
         ++it) {
        // Takes the first capture group, which must hold digits alone. The dBm patterns leave the
        // minus sign outside the group, so -71 dBm comes back as 71 and a larger number means a
        // weaker signal.
        found.push_back(std::stoi((*it)[1]));
    }
    return found;
}

// The count of 20 is checked three ways: by the packet lines, by the summary and by the delivery
// statuses.
TEST(RangeTest, EchoRouterReturnsEveryPacketWithTheLinksSignalStrength) {
    Folder f;
    const ProgramRun run = console(
        {"--range-test", "--target", "2", "--count", "20", "--interval", "50", "--remote-rssi"},
        f.dir.path);
    ASSERT_EQ(0, run.exit_code) << run.err;
    EXPECT_EQ("", run.err);
    EXPECT_EQ(20u, numbers(run.out, R"(packet (\d+): echoed in \d+ ms)").size()) << run.out;
    EXPECT_NE(std::string::npos,
              run.out.find("range test to target #2: 20 sent, 20 received, 100.0 %\n"));
    EXPECT_NE(std::string::npos, run.out.find("delivery status 0x00 (Success): 20\n"));

    // The simulator hears the echo router at its LQI: 255 is -40 dBm, 0 is
    // -100 dBm, up to 2 dB of noise a packet, at both ends.
    const int link = 100 - xbee_sim::nodes[1].lqi * 60 / 255;
    // Both lists hold magnitudes, like link: an LQI of 255 gives 100 - 60 = 40, an LQI of 128
    // gives 100 - 30 = 70 with the division rounded down. The summary writes a colon after here
    // and there, so its lines do not match these patterns and the counts are those of the packet
    // lines.
    const std::vector<int> here = numbers(run.out, R"(, here -(\d+) dBm)");
    const std::vector<int> there = numbers(run.out, R"(there -(\d+) dBm)");
    ASSERT_EQ(20u, here.size());
    ASSERT_EQ(20u, there.size());
    for (int rssi : here) {
        EXPECT_LE(std::abs(rssi - link), 2) << run.out;
    }
    for (int rssi : there) {
        EXPECT_LE(std::abs(rssi - link), 2) << run.out;
    }
    // The summary's figures are those of the packets.
    std::smatch m;
    ASSERT_TRUE(std::regex_search(
        run.out, m, std::regex(R"(RSSI here: min -(\d+) dBm, median -(\d+) dBm, max -(\d+) dBm)")));
    // The signs are dropped, so the order is reversed: of -71 and -69 dBm the minimum is -71, the
    // largest magnitude. The round trips below are plain milliseconds and compare the usual way
    // round.
    EXPECT_EQ(*std::max_element(here.begin(), here.end()), std::stoi(m[1]));
    EXPECT_EQ(*std::min_element(here.begin(), here.end()), std::stoi(m[3]));
    const std::vector<int> trips = numbers(run.out, R"(echoed in (\d+) ms)");
    ASSERT_TRUE(std::regex_search(
        run.out, m, std::regex(R"(round trip: min (\d+) ms, median (\d+) ms, max (\d+) ms)")));
    EXPECT_EQ(*std::min_element(trips.begin(), trips.end()), std::stoi(m[1]));
    EXPECT_EQ(*std::max_element(trips.begin(), trips.end()), std::stoi(m[3]));
    // Even on the virtual clock a round trip has to take time; 0 ms would mean the delays were not
    // counted.
    EXPECT_GT(std::stoi(m[1]), 0);
}

TEST(RangeTest, WithoutRemoteRssiTheTargetIsAskedEveryFewPackets) {
    Folder f;
    const ProgramRun run =
        console({"--range-test", "--target", "2", "--count", "6", "--interval", "20"}, f.dir.path);
    ASSERT_EQ(0, run.exit_code) << run.err;
    // Asked at the first and the sixth packet; the value stays shown between.
    EXPECT_NE(std::string::npos, run.out.find("range test to target #2: 6 sent, 6 received, "
                                              "100.0 %\n"));
    // Six matches for six packets: a packet for which the target was not asked must still show a
    // reading.
    EXPECT_EQ(6u, numbers(run.out, R"(there -(\d+) dBm)").size()) << run.out;
}

// Losing every packet makes the exit code 1, yet the summary is still printed in full.
TEST(RangeTest, ATargetThatIsNowhereGivesNothingBackAndItsDeliveryStatuses) {
    Folder f;
    const ProgramRun run = console({"--range-test", "--target", "4", "--count", "3"}, f.dir.path);
    EXPECT_EQ(1, run.exit_code);
    EXPECT_EQ(3u, numbers(run.out, R"(packet (\d+): lost, delivery 0x24)").size()) << run.out;
    // Searched as one piece, so the order of the summary's lines is fixed too, as is the wording
    // used when there are no readings to take a minimum or median of.
    EXPECT_NE(std::string::npos, run.out.find("range test to target #4: 3 sent, 0 received, "
                                              "0.0 %\nRSSI here: none read\nRSSI there: none "
                                              "read\nround trip: none\ndelivery status 0x24 "
                                              "(Address not Found): 3\n"))
        << run.out;
}

// The node count 40 and seed 3 must be the same here and in the command line below. Otherwise the
// shares worked out here would belong to another network than the one the console runs on.
TEST(RangeTest, ALossyLinkLosesItsShareWithinTheBinomialSpread) {
    // The generated router that loses the most, there and back.
    const auto mesh = xbee_sim::generate_mesh(40, 3);
    std::size_t weakest = 0;
    double there = 1.0, share = 0.0;
    // Starts behind the simulator's fixed nodes, so that a generated one is chosen.
    for (std::size_t n = xbee_sim::nodes.size(); n < mesh->nodes.size(); ++n) {
        const double out = xbee_sim::delivery_share(*mesh, n, false);
        // A packet counts as received only if both ways succeed. With 0.9 out and 0.8 back, 0.72
        // return and 0.28 are lost.
        const double lost = 1.0 - out * xbee_sim::delivery_share(*mesh, n, true);
        if (mesh->nodes[n].role == xbee_sim::Role::router && lost > share) {
            weakest = n;
            there = out;
            share = lost;
        }
    }
    // Guards the choice itself: on a network without real losses the checks below would say little
    // about lossy links.
    ASSERT_GT(share, 0.15) << "no lossy router in this network";

    TempDir dir;
    char line[32];
    const xbee_sim::NodeIdentity& node = mesh->nodes[weakest];
    // The line is 8 + 8 + 4 hex digits, a line feed and the closing null, 22 bytes of the 32. It
    // is the file's sole entry, and the run addresses it as target #2.
    std::snprintf(line, sizeof line, "%08X%08X%04X\n", node.sh, node.sl, node.my);
    dir.write("xbee_adr.cfg", line);
    const int packets = 300;
    const ProgramRun run = console({"--nodes", "40", "--seed", "3", "--range-test", "--target", "2",
                                    "--count", std::to_string(packets), "--interval", "10"},
                                   dir.path);
    ASSERT_EQ(0, run.exit_code) << run.err;
    std::smatch m;
    ASSERT_TRUE(std::regex_search(
        run.out, m, std::regex(R"(range test to target #2: (\d+) sent, (\d+) received)")))
        << run.out;
    ASSERT_EQ(packets, std::stoi(m[1]));
    const int lost = packets - std::stoi(m[2]);
    // The standard deviation of a binomial count. With a share of 0.2, 300 packets lose 60 on
    // average with a deviation of about 6.9, so 40 to 80 lost would pass at three deviations.
    const double spread = std::sqrt(packets * share * (1 - share));
    EXPECT_LE(std::abs(lost - packets * share), 3 * spread)
        << lost << " lost, " << packets * share << " expected";
    // A packet lost on the way there is a failed delivery (0x21); one whose
    // echo is lost on the way back was delivered.
    std::smatch delivered;
    ASSERT_TRUE(std::regex_search(run.out, delivered,
                                  std::regex(R"(delivery status 0x00 \(Success\): (\d+)\n)")))
        << run.out;
    // Packets without a success status are those lost on the way out, so their expected share is 1
    // - there, with a spread of its own.
    const double failed = packets - std::stoi(delivered[1]);
    EXPECT_LE(std::abs(failed - packets * (1 - there)),
              3 * std::sqrt(packets * there * (1 - there)))
        << run.out;
    // A packet that never arrived cannot be echoed, so each failed delivery is also a lost packet.
    // The difference is the echoes lost on the way back.
    EXPECT_LE(failed, lost);
}

// Sizes 3 and 85 lie just outside the allowed 4 to 84, and targets 1 and 5 are refused while 2 and
// 4 are used by the tests above. Each text is a fragment of the message, enough to tell which rule
// spoke.
TEST(RangeTest, OptionsThatDoNotGoTogetherAreUsageErrors) {
    const struct {
        std::vector<std::string> arguments;
        const char* says;
    } cases[] = {
        {{"--range-test"}, "--range-test needs --target"},
        {{"--range-test", "--target", "1"}, "--target takes 0"},
        {{"--range-test", "--target", "5"}, "--target takes 0"},
        {{"--range-test", "--target", "2", "--size", "3"}, "--size takes 4 to 84"},
        {{"--range-test", "--target", "2", "--size", "85"}, "--size takes 4 to 84"},
        {{"--range-test", "--target", "2", "--count", "0"}, "--count takes 1 to 10000"},
        {{"--range-test", "--target", "2", "--interval", "x"}, "--interval takes"},
        {{"--target", "2"}, "a profile, --range-test or --throughput"},
        {{"--count", "5"}, "need --range-test"},
        {{"--range-test", "--target", "2", "--settings"}, "runs of their own"},
        {{"--range-test", "--target", "2", "--discover"}, "a run of its own"},
        {{"--throughput"}, "--throughput needs --target"},
        {{"--throughput", "--target", "1"}, "--target takes 0"},
        {{"--throughput", "--target", "2", "--size", "85"}, "--size takes 4 to 84"},
        {{"--throughput", "--target", "2", "--range-test"}, "give one"},
        {{"--throughput", "--target", "2", "--monitor"}, "a run of its own"},
        {{"--throughput", "--target", "2", "--count", "5"}, "need --range-test"},
        {{"--throughput", "--target", "2", "--duration", "0"}, "--duration takes"},
        {{"--duration", "5"}, "--duration needs --monitor or --throughput"},
        {{"--size", "40"}, "--size needs --range-test or --throughput"},
    };
    for (const auto& c : cases) {
        // The folder stays empty: a usage error has to be reported even without an address file.
        TempDir dir;
        const ProgramRun run = console(c.arguments, dir.path);
        EXPECT_EQ(2, run.exit_code) << c.says;
        EXPECT_NE(std::string::npos, run.err.find(c.says)) << run.err;
        // Nothing on standard output, so the refusal comes before any part of a run is printed.
        EXPECT_EQ("", run.out);
    }
}

// The line's limit from the frames alone: a 0x11 with 84 payload bytes out,
// its 0x8B and the echo as 0x90 (the simulated radio's AO is 0) back.
constexpr int request_wire = 4 + 20 + 84;
// The 4 in each frame is the start byte, two length bytes and the checksum. That makes 11 + 100 =
// 111 bytes back against 108 out, so the way back is the fuller one and sets the limit.
constexpr int back_wire = (4 + 7) + (4 + 12 + 84);

TEST(Throughput, TheEchoRouterCarriesDataUpToTheLinesLimitAtEachBaudRate) {
    for (const int baud : {9600, 115200}) {
        Folder f;
        // The console's and the radio's baud rate are set to the same value, as both ends of a
        // serial line must agree.
        const ProgramRun run =
            console({"--throughput", "--target", "2", "--duration", "2", "--baud",
                     std::to_string(baud), "--radio-baud", std::to_string(baud)},
                    f.dir.path);
        ASSERT_EQ(0, run.exit_code) << run.err;
        EXPECT_EQ("", run.err);
        std::smatch m;
        ASSERT_TRUE(std::regex_search(
            run.out, m,
            std::regex(R"(throughput to target #2: (\d+) packets of 84 payload bytes sent, (\d+) )"
                       R"(back, in ([0-9.]+) s)")))
            << run.out;
        const int sent = std::stoi(m[1]);
        const int back = std::stoi(m[2]);
        EXPECT_GT(back, 0);
        // Equality also needs the echoes still under way when sending stops to be counted.
        EXPECT_EQ(sent, back) << "the echo router loses nothing";
        ASSERT_TRUE(std::regex_search(
            run.out, m,
            std::regex(R"(line limit at (\d+) baud: (\d+) bytes/s, [0-9.]+ kbit/s each way \()"
                       R"((\d+) bytes out, (\d+) back a packet\))")))
            << run.out;
        EXPECT_EQ(baud, std::stoi(m[1]));
        EXPECT_EQ(request_wire, std::stoi(m[3]));
        EXPECT_EQ(back_wire, std::stoi(m[4]));
        // A byte takes ten bits on the line, with its start and stop bit. At 9600 baud that is 960
        // * 84 / 111 = 726.5 payload bytes a second, printed as 726; at 115200 baud it is 8717.8,
        // printed as 8718.
        const double limit = baud / 10.0 * 84 / back_wire;
        EXPECT_EQ(static_cast<int>(std::lround(limit)), std::stoi(m[2]));
        // The simulated line carries no more than its baud rate allows.
        ASSERT_TRUE(std::regex_search(run.out, m, std::regex(R"(\nback: (\d+) bytes/s)")));
        EXPECT_GT(std::stoi(m[1]), 0);
        // The added 1 leaves room for the rounding of the printed rate to whole bytes.
        EXPECT_LE(std::stoi(m[1]), limit + 1) << run.out;
        EXPECT_NE(std::string::npos,
                  run.out.find("delivery status 0x00 (Success): " + std::to_string(sent) + "\n"));
    }
}

TEST(Throughput, ATargetThatIsNowhereGivesNothingBackAndItsDeliveryStatuses) {
    Folder f;
    const ProgramRun run =
        console({"--throughput", "--target", "4", "--duration", "1"}, f.dir.path);
    EXPECT_EQ(1, run.exit_code);
    std::smatch m;
    ASSERT_TRUE(std::regex_search(
        run.out, m, std::regex(R"(target #4: (\d+) packets of 84 payload bytes sent, 0 back)")))
        << run.out;
    // Sending has to go on although no echo ever arrives; a test that waited for the first one
    // would have little to report.
    EXPECT_GT(std::stoi(m[1]), 0);
    EXPECT_NE(std::string::npos, run.out.find("\nback: 0 bytes/s, 0.0 kbit/s, 0.0 % of"));
    // The count of status 0x24 must equal the packets sent, so every request got its delivery
    // status before the report.
    EXPECT_NE(std::string::npos,
              run.out.find("delivery status 0x24 (Address not Found): " + std::string(m[1]) + "\n"))
        << run.out;
}

// At 10000 packets, 100 ms apart, the test would run for over a quarter of an hour, so it is
// Ctrl-C that ends it here. Unlike at the live console's prompt, the exit code is 0 and no signal
// is reported.
TEST(RangeTestTerminal, CtrlCEndsTheTestWithItsSummary) {
    Folder f;
    TempDir home;
    Terminal terminal(f.dir.path, home.path,
                      {"--range-test", "--target", "2", "--count", "10000", "--interval", "100"},
                      XBEE_SIM_REAL);
    // Waits for three echoed packets first, so that the summary has round trips to show.
    ASSERT_TRUE(terminal.wait_for("3 sent, 3 received, 0 lost")) << terminal.screen();
    terminal.type("\003");
    EXPECT_EQ(0, terminal.finish()) << terminal.screen();
    const std::string screen = terminal.screen();
    // The back-reference \1 demands as many received as sent, so a packet under way at Ctrl-C must
    // not end up counted as lost.
    EXPECT_TRUE(std::regex_search(screen, std::regex(R"(range test to target #2: (\d+) sent, \1 )"
                                                     R"(received, 100\.0 %)")))
        << screen;
    EXPECT_NE(std::string::npos, screen.find("round trip: min "));
    EXPECT_EQ(std::string::npos, screen.find("ended by signal"));
}

// As with the range test, Ctrl-C ends the run early with exit code 0 and a full report, here long
// before the 600 seconds are over.
TEST(ThroughputTerminal, CtrlCEndsTheTestWithItsReport) {
    Folder f;
    TempDir home;
    Terminal terminal(f.dir.path, home.path, {"--throughput", "--target", "2", "--duration", "600"},
                      XBEE_SIM_REAL);
    // Nothing shows before the report: give the packets time to flow.
    std::this_thread::sleep_for(std::chrono::seconds(1));
    terminal.type("\003");
    EXPECT_EQ(0, terminal.finish()) << terminal.screen();
    const std::string screen = terminal.screen();
    std::smatch m;
    ASSERT_TRUE(std::regex_search(
        screen, m,
        std::regex(R"(throughput to target #2: (\d+) packets of 84 payload bytes sent, \1 back)")))
        << screen;
    // The pattern above would also accept 0 sent and 0 back, so this makes sure packets did flow.
    EXPECT_GT(std::stoi(m[1]), 0);
    // No baud rate is given on this command line, so 9600 is the rate used by default.
    EXPECT_NE(std::string::npos, screen.find("line limit at 9600 baud: "));
    EXPECT_EQ(std::string::npos, screen.find("ended by signal"));
}

} // namespace
