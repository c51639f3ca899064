// Line editing at a terminal: the console on the simulated network and the
// virtual clock, on a pseudo-terminal as a person at a keyboard has it.
#include "named.h"
#include "program.h"
#include "terminal.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <string>

#include <sys/stat.h>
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

// A history that is no history of the editor's is neither read nor written
// over: a FIFO would block the start and the save, a huge file cost the
// start its time and memory.
TEST(LineEditing, AHistoryThatIsNoRegularSmallFileIsLeftAlone) {
    const struct {
        const char* name;
        void (*plant)(const std::string& path);
        const char* reason;
    } cases[] = {
        {"FIFO", [](const std::string& p) { mkfifo(p.c_str(), 0600); }, "a FIFO"},
        {"link", [](const std::string& p) { symlink("/etc/hostname", p.c_str()); },
         "a symbolic link"},
        {"huge",
         [](const std::string& p) {
             std::FILE* file = std::fopen(p.c_str(), "w");
             std::fputs(std::string(2 << 20, 'x').c_str(), file);
             std::fclose(file);
         },
         "larger than 1 MiB"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir folder;
        TempDir home;
        folder.write("xbee_adr.cfg", read_file(XBEE_SIM_ADDRESS_FILE));
        const std::string history = home.file(".xbee_console_history");
        c.plant(history);
        struct stat before {};
        ASSERT_EQ(0, lstat(history.c_str(), &before));
        Terminal terminal(folder.path, home.path);
        ASSERT_TRUE(terminal.wait_for("Target #0 -> ", 2)) << terminal.screen();
        EXPECT_NE(std::string::npos,
                  terminal.screen().find("not reading the history '" + history + "': " + c.reason))
            << terminal.screen();
        terminal.type("#\r");
        EXPECT_EQ(0, terminal.finish()) << terminal.screen();
        struct stat after {};
        ASSERT_EQ(0, lstat(history.c_str(), &after));
        EXPECT_EQ(before.st_ino, after.st_ino);
        EXPECT_EQ(before.st_size, after.st_size);
        EXPECT_EQ(before.st_mode, after.st_mode);
    }
}

TEST(LineEditing, TheHistoryIsSavedPrivateWithoutTheKeysTyped) {
    TempDir folder;
    TempDir home;
    folder.write("xbee_adr.cfg", read_file(XBEE_SIM_ADDRESS_FILE));
    Terminal terminal(folder.path, home.path);
    ASSERT_TRUE(terminal.wait_for("Target #0 -> ", 2)) << terminal.screen();
    terminal.type("++ky5A5A\r");
    ASSERT_TRUE(terminal.wait_for("Target #0 -> ", 4)) << terminal.screen();
    terminal.type("ping\r");
    ASSERT_TRUE(terminal.wait_for("Target #0 -> ", 6)) << terminal.screen();
    terminal.type("#\r");
    EXPECT_EQ(0, terminal.finish()) << terminal.screen();
    const std::string history = home.read(".xbee_console_history");
    EXPECT_NE(std::string::npos, history.find("ping")) << history;
    EXPECT_EQ(std::string::npos, history.find("5A5A")) << history;
    struct stat status {};
    ASSERT_EQ(0, stat(home.file(".xbee_console_history").c_str(), &status));
    EXPECT_EQ(0600u, status.st_mode & 07777);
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
    // The console's echo of the word cannot steer the screen.
    EXPECT_NE(std::string::npos, terminal.screen().find("ZigBee Transmit Request: a\\x1B[A\r\n"))
        << terminal.screen();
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

// Every signal whose default would leave the terminal in the editor's mode
// is a stop as SIGTERM is, at the editor's prompt and the live one's.
struct StopCase : Named<StopCase> {
    int signal;
    std::vector<std::string> arguments;
};

class StopSignal : public testing::TestWithParam<StopCase> {};

TEST_P(StopSignal, EndsTheRunWith128PlusItAndRestoresTheTerminal) {
    const StopCase& c = GetParam();
    TempDir folder;
    TempDir home;
    folder.write("xbee_adr.cfg", read_file(XBEE_SIM_ADDRESS_FILE));
    Terminal terminal(folder.path, home.path, c.arguments);
    ASSERT_TRUE(terminal.wait_for("Target #0 -> ")) << terminal.screen();
    terminal.type("ab");
    ASSERT_TRUE(terminal.wait_for("Target #0 -> ab")) << terminal.screen();
    terminal.signal(c.signal);
    ASSERT_EQ(128 + c.signal, terminal.finish()) << terminal.screen();
    EXPECT_NE(std::string::npos,
              terminal.screen().find("xbee-console-sim-virtual: ended by signal " +
                                     std::to_string(c.signal)))
        << terminal.screen();
    const termios after = terminal.line();
    EXPECT_EQ(tcflag_t{ICANON | ECHO | ISIG}, after.c_lflag & (ICANON | ECHO | ISIG));
}

INSTANTIATE_TEST_SUITE_P(LineEditing, StopSignal,
                         testing::Values(StopCase{"SigquitEditing", SIGQUIT, {}},
                                         StopCase{"Sigusr1Editing", SIGUSR1, {}},
                                         StopCase{"SigalrmEditing", SIGALRM, {}},
                                         StopCase{"SigtermEditing", SIGTERM, {}},
                                         StopCase{"SigquitLive", SIGQUIT, {"--live"}},
                                         StopCase{"Sigusr1Live", SIGUSR1, {"--live"}},
                                         StopCase{"SigalrmLive", SIGALRM, {"--live"}},
                                         StopCase{"SighupLive", SIGHUP, {"--live"}}),
                         [](const testing::TestParamInfo<StopCase>& info) {
                             return std::string(info.param.name);
                         });

// Ctrl-Z at the editor's prompt, as a shell's job: the terminal is handed
// back in its normal modes while the run is stopped, taken again when it
// goes on, the prompt drawn again with what was typed; Ctrl-C then ends the
// run as ever (twice with --live, the first dropping the line).
struct SuspendCase : Named<SuspendCase> {
    std::vector<std::string> arguments;
    bool live;
};

class Suspend : public testing::TestWithParam<SuspendCase> {};

TEST_P(Suspend, GivesTheTerminalBackAndTakesItAgain) {
    const SuspendCase& c = GetParam();
    TempDir folder;
    TempDir home;
    folder.write("xbee_adr.cfg", read_file(XBEE_SIM_ADDRESS_FILE));
    Terminal terminal(folder.path, home.path, c.arguments, XBEE_SIM_VIRTUAL, true);
    ASSERT_TRUE(terminal.wait_for("Target #0 -> ", 2)) << terminal.screen();
    terminal.type("ab");
    ASSERT_TRUE(terminal.wait_for("Target #0 -> ab")) << terminal.screen();
    terminal.type("\032");
    ASSERT_TRUE(terminal.wait_for("[stopped icanon=1 echo=1]")) << terminal.screen();
    const std::size_t stopped = terminal.screen().find("[stopped");
    ASSERT_TRUE(terminal.wait_for("Target #0 -> ab", 2)) << terminal.screen();
    EXPECT_NE(std::string::npos, terminal.screen().find("Target #0 -> ab", stopped));
    ASSERT_TRUE(terminal.wait_until_editing()) << terminal.screen();
    if (c.live) {
        // Drops the line; the one after it, at the empty prompt, ends.
        terminal.type("\003");
        ASSERT_TRUE(terminal.wait_for("ab^C\r\n")) << terminal.screen();
    }
    terminal.type("\003");
    EXPECT_EQ(130, terminal.finish()) << terminal.screen();
    EXPECT_EQ(tcflag_t{ICANON | ECHO | ISIG}, terminal.line().c_lflag & (ICANON | ECHO | ISIG));
}

INSTANTIATE_TEST_SUITE_P(LineEditing, Suspend,
                         testing::Values(SuspendCase{"Editing", {}, false},
                                         SuspendCase{"Live", {"--live"}, true}),
                         SuspendCase::by_name);

} // namespace
