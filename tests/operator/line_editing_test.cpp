// Line editing at a terminal: the console on the simulated network and the
// virtual clock, on a pseudo-terminal as a person at a keyboard has it.
#include "program.h"
#include "terminal.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <string>

#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

namespace {

const std::string prompt2 = "Target #2 -> ";
const std::string left = "\033[D";
const std::string up = "\033[A";
const std::string ctrl_d = "\004";

TEST(LineEditing, KeysEditTheWordHistoryRecallsItAndCtrlDEndsTheInput) {
    TempDir folder;
    TempDir home;
    folder.write("xbee_adr.cfg", read_file(XBEE_SIM_ADDRESS_FILE));
    {
        Terminal terminal(folder.path, home.path);
        // Each prompt shows twice: as the console prints it, then as the
        // editor draws it over that when it starts reading.
        ASSERT_TRUE(terminal.wait_for("Target #0 -> ", 2)) << terminal.screen();
        terminal.type("#2\r");
        ASSERT_TRUE(terminal.wait_for(prompt2, 2)) << terminal.screen();
        // The cursor goes back one character: "pig" becomes "ping".
        terminal.type("pig" + left + "n\r");
        ASSERT_TRUE(terminal.wait_for("ZigBee Transmit Request: ping\r\n")) << terminal.screen();
        ASSERT_TRUE(terminal.wait_for(prompt2, 4)) << terminal.screen();
        // The arrow key recalls the last line instead of sending 1B 5B 41.
        terminal.type(up + "\r");
        ASSERT_TRUE(terminal.wait_for("ZigBee Transmit Request: ping\r\n", 2)) << terminal.screen();
        EXPECT_EQ(std::string::npos, terminal.screen().find("1B 5B 41"));
        ASSERT_TRUE(terminal.wait_for(prompt2, 6)) << terminal.screen();
        terminal.type(ctrl_d);
        EXPECT_EQ(0, terminal.finish()) << terminal.screen();
        // The prompt's line is ended, so the shell's prompt starts a line of its own.
        const std::string& screen = terminal.screen();
        const std::string after = screen.substr(screen.rfind(prompt2) + prompt2.size());
        EXPECT_EQ("\r\n", after.substr(after.size() < 2 ? 0 : after.size() - 2)) << after;
        EXPECT_EQ(tcflag_t{ICANON | ECHO | ISIG}, terminal.line().c_lflag & (ICANON | ECHO | ISIG));
    }
    const std::string history = home.read(".xbee_console_history");
    EXPECT_NE(std::string::npos, history.find("ping")) << history;
    EXPECT_NE(std::string::npos, history.find("#2")) << history;
}

TEST(LineEditing, TheQuitCommandLeavesTheTerminalAsFound) {
    TempDir folder;
    TempDir home;
    folder.write("xbee_adr.cfg", read_file(XBEE_SIM_ADDRESS_FILE));
    Terminal terminal(folder.path, home.path);
    ASSERT_TRUE(terminal.wait_for("Target #0 -> ", 2)) << terminal.screen();
    const termios before = terminal.line();
    terminal.type("#\r");
    EXPECT_EQ(0, terminal.finish()) << terminal.screen();
    const termios after = terminal.line();
    EXPECT_EQ(tcflag_t{ICANON | ECHO | ISIG}, after.c_lflag & (ICANON | ECHO | ISIG));
    // While the editor reads, it holds the terminal in a mode of its own.
    EXPECT_NE(before.c_lflag & (ICANON | ECHO), after.c_lflag & (ICANON | ECHO));
}

TEST(LineEditing, WithNoEditTheTerminalsOwnLineIsRead) {
    TempDir folder;
    TempDir home;
    folder.write("xbee_adr.cfg", read_file(XBEE_SIM_ADDRESS_FILE));
    Terminal terminal(folder.path, home.path, {"--no-edit"});
    ASSERT_TRUE(terminal.wait_for("Target #0 -> ")) << terminal.screen();
    // Without the editor the escape sequence is part of the word sent.
    terminal.type("#2\r");
    ASSERT_TRUE(terminal.wait_for(prompt2)) << terminal.screen();
    terminal.type("a" + up + "\r");
    ASSERT_TRUE(terminal.wait_for("1B 5B 41")) << terminal.screen();
    terminal.type("#\r");
    EXPECT_EQ(0, terminal.finish());
    EXPECT_EQ("", home.read(".xbee_console_history"));
}

// Ctrl-C while the editor holds the terminal in its own mode: the run ends
// as a signal ends it, and the operator's terminal is left as it was found.
// The key lands at the moment the editor switches the terminal to its mode
// only now and then, which once left that mode behind; hence several runs.
struct CtrlCase {
    const char* name;
    std::vector<std::string> arguments;
};

class CtrlC : public testing::TestWithParam<CtrlCase> {};

TEST_P(CtrlC, EndsTheRunWith130AndRestoresTheTerminal) {
    TempDir folder;
    TempDir home;
    folder.write("xbee_adr.cfg", read_file(XBEE_SIM_ADDRESS_FILE));
    for (int run = 0; run < 20; ++run) {
        Terminal terminal(folder.path, home.path, GetParam().arguments);
        ASSERT_TRUE(terminal.wait_for("Target #0 -> ")) << terminal.screen();
        terminal.type("\003");
        ASSERT_EQ(130, terminal.finish()) << terminal.screen();
        ASSERT_NE(std::string::npos,
                  terminal.screen().find("xbee-console-sim-virtual: ended by signal 2"))
            << terminal.screen();
        const termios after = terminal.line();
        ASSERT_EQ(tcflag_t{ICANON | ECHO | ISIG}, after.c_lflag & (ICANON | ECHO | ISIG))
            << "run " << run;
    }
}

INSTANTIATE_TEST_SUITE_P(
    LineEditing, CtrlC, testing::Values(CtrlCase{"Editing", {}}, CtrlCase{"NoEdit", {"--no-edit"}}),
    [](const testing::TestParamInfo<CtrlCase>& info) { return std::string(info.param.name); });

} // namespace
