// The operator's line options on Linux: xbee-console through a
// pseudo-terminal to xbee-sim-pty, both set to another speed and API mode 2.
#include "fake_system.h"
#include "live_run.h"
#include "program.h"
#include "sim_pty.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <string>

namespace {

class LinuxOperator : public testing::Test {
  protected:
    void SetUp() override {
        std::signal(SIGPIPE, SIG_IGN);
        std::filesystem::copy_file(XBEE_ADDRESS_FILE, folder_.file("xbee_adr.cfg"));
    }

    ProgramRun console(const std::vector<std::string>& arguments, const std::string& input) {
        std::vector<std::string> command = {XBEE_CONSOLE};
        command.insert(command.end(), arguments.begin(), arguments.end());
        return run_program(
            command, folder_.path, input,
            {{"XBEE_CONSOLE_SYSFS", system_.sysfs()}, {"XBEE_CONSOLE_DEV", system_.dev()}});
    }

    void plug(const SimPty& sim) {
        UsbSerial port;
        port.tty = "ttyUSB4";
        system_.add(port, sim.slave());
    }

    FakeSystem system_;
    TempDir folder_;
};

const std::vector<std::string> radio_line = {"--radio-baud", "115200", "--radio-api", "2"};
const std::vector<std::string> console_line = {"--baud", "115200", "--api", "2"};

TEST_F(LinuxOperator, ApiModeTwoAt115200ThroughThePseudoTerminal) {
    SimPty sim(XBEE_SIM_PTY, radio_line);
    plug(sim);
    std::vector<std::string> arguments = console_line;
    arguments.push_back("--decode");
    const ProgramRun run = console(arguments, "++sh\n#2\nping\n+\n#\n");
    EXPECT_EQ(0, run.exit_code) << run.err;
    EXPECT_NE(std::string::npos, run.out.find("\n115200 Baud, 1 Stop-Bit, no Parity\n"));
    // The answer's 0x13 came escaped; the verdict and the decoder saw it unescaped.
    EXPECT_NE(std::string::npos, run.out.find("\n7E 0 9 88 1 53 48 0 0 7D 33 A2 0 26 . crc ok\n"))
        << run.out;
    EXPECT_NE(std::string::npos, run.out.find("= serial high : 0013A200\n"));
    EXPECT_NE(std::string::npos, run.out.find("Source64bit : 0 13 A2 0 40 52 2B AA \n"
                                              "Source16Bit : 7D 84 \n"));
}

TEST_F(LinuxOperator, DiscoveryThroughThePseudoTerminalWritesTheAddressFile) {
    SimPty sim(XBEE_SIM_PTY, radio_line);
    plug(sim);
    std::vector<std::string> arguments = console_line;
    for (const char* more : {"--discover", "--write-config", "--config", "found.cfg"}) {
        arguments.push_back(more);
    }
    const ProgramRun run = console(arguments, "");
    EXPECT_EQ(0, run.exit_code) << run.err;
    EXPECT_NE(std::string::npos, run.out.find("0013A20040522BAA  7D84    ECHO-ROUTER"));
    EXPECT_EQ("0013A20040522BAA7D84\n0013A2004062F1E33E21\n", folder_.read("found.cfg"));
}

TEST_F(LinuxOperator, DeepDiscoveryOfAGeneratedNetworkThroughThePseudoTerminal) {
    SimPty sim(XBEE_SIM_PTY, {"--nodes", "12", "--seed", "3"});
    plug(sim);
    const ProgramRun run = console({"--discover", "--deep"}, "");
    EXPECT_EQ(0, run.exit_code) << run.err;
    // Every generated node answers ND or shows in the tables: 15 in all.
    EXPECT_NE(std::string::npos, run.err.find("deep discovery: 15 nodes, ")) << run.err;
    EXPECT_EQ(std::string::npos, run.err.find("no answer")) << run.err;
    EXPECT_NE(std::string::npos, run.out.find("\nroutes\n")) << run.out;
}

// A stop signal while the tables are read puts the radio's AO back before
// the run ends: a later session finds it as it was (0, native output). AO is
// set and the tables asked as soon as the radio's own values are in, while
// ND's 7 s still run: early, midway, and in ND's last second.
TEST_F(LinuxOperator, AStopSignalDuringDeepDiscoveryPutsAoBack) {
    struct Case {
        int signal;
        int after_ms;
    };
    for (const Case c : {Case{SIGINT, 500}, Case{SIGTERM, 3000}, Case{SIGHUP, 6500}}) {
        const int signal = c.signal;
        SCOPED_TRACE(signal);
        SimPty sim(XBEE_SIM_PTY);
        FakeSystem system;
        UsbSerial port;
        port.tty = "ttyUSB4";
        system.add(port, sim.slave());
        const std::vector<std::pair<std::string, std::string>> environment = {
            {"XBEE_CONSOLE_SYSFS", system.sysfs()}, {"XBEE_CONSOLE_DEV", system.dev()}};
        LiveRun deep({XBEE_CONSOLE, "--discover", "--deep"}, folder_.path, environment);
        deep.pause(c.after_ms);
        deep.signal(signal);
        const ProgramRun ended = deep.finish(5000);
        EXPECT_EQ(128 + signal, ended.exit_code) << ended.err;
        const ProgramRun after =
            run_program(std::string(XBEE_CONSOLE), folder_.path, "++ao\n#\n", environment);
        EXPECT_NE(std::string::npos, after.out.find(" 88 1 41 4F 0 0 ")) << after.out;
    }
}

} // namespace
