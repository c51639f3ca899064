// The real xbee-console on the Linux back end: through sysfs, termios and a
// pseudo-terminal to the simulated network.
#include "fake_system.h"
#include "hex.h"
#include "live_run.h"
#include "screen.h"
#include "sim_pty.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

// The adapter that the simulated back end reports, so that both sessions
// start alike.
UsbSerial simulator_adapter() {
    UsbSerial port;
    port.tty = "ttyUSB4";
    port.product = "6001";
    port.release = "0600";
    port.description = "XBee network simulator";
    return port;
}

class LinuxConsole : public testing::Test {
  protected:
    void SetUp() override {
        std::signal(SIGPIPE, SIG_IGN);
        std::filesystem::copy_file(XBEE_ADDRESS_FILE, folder_.file("xbee_adr.cfg"));
    }

    std::vector<std::pair<std::string, std::string>> environment() const {
        return {{"XBEE_CONSOLE_SYSFS", system_.sysfs()}, {"XBEE_CONSOLE_DEV", system_.dev()}};
    }

    // A session as a person has it: the first word typed once the prompt
    // shows, by when the radio's power-up frames have arrived.
    ProgramRun session(const std::string& program, const std::string& script) {
        LiveRun run(program, folder_.path, environment());
        EXPECT_TRUE(run.wait_for(prompt0)) << visible(run.out());
        run.pause(300);
        run.type(script);
        return run.finish();
    }

    FakeSystem system_;
    TempDir folder_;
};

// Words of every kind, answers from the coordinator and from two remote
// nodes, one that arrives unasked and is fetched by a poll.
const std::string script = "++ni\n"
                           "#2\n"
                           "hello\n"
                           "+\n"
                           "##ni\n"
                           "#3\n"
                           "##ir03e8\n"
                           "+\n"
                           "++sh\n"
                           "#9\n"
                           "#\n";

TEST_F(LinuxConsole, SessionThroughThePseudoTerminalReadsAsOnTheSimulatedAdapter) {
    SimPty sim(XBEE_SIM_PTY);
    system_.add(simulator_adapter(), sim.slave());
    const ProgramRun real = session(XBEE_CONSOLE, script);
    const ProgramRun simulated = session(XBEE_CONSOLE_SIM_VIRTUAL, script);

    EXPECT_EQ(0, real.exit_code);
    EXPECT_EQ("", real.err);
    ASSERT_EQ(0, simulated.exit_code) << simulated.err;
    EXPECT_EQ(visible(simulated.out), visible(real.out));
    // Landmarks, so that two sessions failing alike do not pass.
    for (const char* landmark : {
             "COM Port   : 4\n",
             "12 Bytes in Buffer : 7E 0 2 8A 0 75 7E 0 2 8A 6 6F \n",
             "\nFrame Type 0x88 - AT Command Response\n",
             "\nFrame Type 0x8B - ZigBee Transmit Status\n",
             "\nFrame Type 0x90 - ZigBee Receive Packet\n",
             "\nFrame Type 0x97 - Remote Command Response\n",
             "\nFrame Type 0x92 - ZigBee IO Data Sample Rx Indicator\n",
             "\nInvalid Device\n",
         }) {
        EXPECT_NE(std::string::npos, real.out.find(landmark)) << landmark;
    }
}

// The pseudo-terminal's adapter on a 2 ms grid: answers come sooner and in
// more pieces, and the session reads as it does on the 16 ms one.
TEST_F(LinuxConsole, ALowerSimulatedLatencyTimerShowsTheSameSession) {
    SimPty sim(XBEE_SIM_PTY, {"--latency", "2"});
    system_.add(simulator_adapter(), sim.slave());
    const ProgramRun real = session(XBEE_CONSOLE, script);
    const ProgramRun simulated = session(XBEE_CONSOLE_SIM_VIRTUAL, script);
    EXPECT_EQ(0, real.exit_code);
    EXPECT_EQ("", real.err);
    ASSERT_EQ(0, simulated.exit_code) << simulated.err;
    EXPECT_EQ(visible(simulated.out), visible(real.out));
    EXPECT_NE(std::string::npos, real.out.find("\nFrame Type 0x97 - Remote Command Response\n"));
}

TEST_F(LinuxConsole, WithoutAdapterOpeningFailsWithOneExplainingLine) {
    const ProgramRun run = run_program(XBEE_CONSOLE, folder_.path, "", environment());
    EXPECT_EQ("opening failed! error: 2\n", run.out);
    EXPECT_EQ(1, run.exit_code);
    EXPECT_EQ("xbee-console: no FTDI adapter found: no USB serial port of the ftdi_sio "
              "driver in " +
                  system_.sysfs() +
                  "/bus/usb-serial/devices; plug the adapter in (dmesg shows whether "
                  "the kernel saw it)\n",
              run.err);
}

TEST_F(LinuxConsole, SecondConsoleOnTheSameAdapterIsTurnedAway) {
    SimPty sim(XBEE_SIM_PTY);
    system_.add(simulator_adapter(), sim.slave());
    LiveRun first(XBEE_CONSOLE, folder_.path, environment());
    ASSERT_TRUE(first.wait_for(prompt0)) << visible(first.out());

    const ProgramRun second = run_program(XBEE_CONSOLE, folder_.path, "", environment());
    EXPECT_EQ("opening failed! error: 3\n", second.out);
    EXPECT_EQ(1, second.exit_code);
    EXPECT_EQ("xbee-console: " + system_.dev() +
                  "/ttyUSB4 is in use by another program (a second xbee-console, "
                  "a serial terminal, ModemManager); close it and try again\n",
              second.err);

    first.type("#\n");
    EXPECT_EQ(0, first.finish().exit_code);
}

TEST_F(LinuxConsole, AdapterGoneDuringTheSessionIsSaidOnceAndTheNextWordEndsIt) {
    SimPty sim(XBEE_SIM_PTY);
    system_.add(simulator_adapter(), sim.slave());
    LiveRun run(XBEE_CONSOLE, folder_.path, environment());
    ASSERT_TRUE(run.wait_for(prompt0)) << visible(run.out());
    run.type("++ni\n");
    ASSERT_TRUE(run.wait_for("Target #0 -> ", 2)) << visible(run.out());
    ASSERT_NE(std::string::npos, run.out().find("Frame Type 0x88")) << visible(run.out());

    sim.stop();
    // A poll of a second finds the line hung up; the request after it is
    // not written, and the run fails.
    run.type("+\n++sh\n#\n");
    const ProgramRun result = run.finish();
    EXPECT_EQ(1, result.exit_code);
    EXPECT_EQ(
        "xbee-console: the adapter on " + system_.dev() +
            "/ttyUSB4 is gone (unplugged?)\n"
            "xbee-console: the adapter is gone: '++sh' not sent and the session ends; plug it in "
            "and start again, or start with --reconnect to wait for it\n",
        result.err);
    const std::string after = result.out.substr(result.out.rfind("Frame Type 0x88"));
    EXPECT_NE(std::string::npos, after.find("looking for received data ... no data"))
        << visible(after);
    EXPECT_EQ(std::string::npos, after.find("ATSH")) << visible(after);
}

} // namespace
