// Line editing at a terminal: the console on the simulated network and the
// virtual clock, on a pseudo-terminal as a person at a keyboard has it.
#include "program.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <string>

#include <poll.h>
#include <pty.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

namespace {

class Terminal {
  public:
    Terminal(const std::string& folder, const std::string& home,
             const std::vector<std::string>& arguments = {}) {
        std::vector<std::string> command = {XBEE_SIM_VIRTUAL};
        command.insert(command.end(), arguments.begin(), arguments.end());
        std::vector<char*> argv = exec_argv(command);
        child_ = forkpty(&master_, nullptr, nullptr, nullptr);
        if (child_ == 0) {
            if (chdir(folder.c_str()) != 0) {
                _exit(126);
            }
            setenv("HOME", home.c_str(), 1);
            setenv("TERM", "xterm", 1);
            execv(argv[0], argv.data());
            _exit(127);
        }
    }
    ~Terminal() {
        if (child_ > 0) {
            kill(child_, SIGKILL);
            waitpid(child_, nullptr, 0);
        }
        if (master_ >= 0) {
            close(master_);
        }
    }
    Terminal(const Terminal&) = delete;
    Terminal& operator=(const Terminal&) = delete;

    // Collects the screen until it holds text `count` times, for at most 10 s.
    bool wait_for(const std::string& text, int count = 1) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (occurrences(text) < count) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                end - std::chrono::steady_clock::now());
            if (left.count() <= 0 || !pump(static_cast<int>(left.count()))) {
                return occurrences(text) >= count;
            }
        }
        return true;
    }
    void type(const std::string& keys) {
        ASSERT_EQ(static_cast<ssize_t>(keys.size()), write(master_, keys.data(), keys.size()));
    }
    // The exit code once the program has ended, -1 if it does not within 10 s.
    int finish() {
        for (int i = 0; i < 1000; ++i) {
            // Once the terminal is closed a read returns at once: the 10 ms
            // are then waited here, or the loop would give up in a few
            // milliseconds on a program still ending.
            if (!pump(10)) {
                poll(nullptr, 0, 10);
            }
            int status = 0;
            if (waitpid(child_, &status, WNOHANG) == child_) {
                child_ = -1;
                // What it wrote just before it ended is still to be read.
                std::size_t had = 0;
                do {
                    had = screen_.size();
                } while (pump(0) && screen_.size() != had);
                return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            }
        }
        return -1;
    }
    const std::string& screen() const { return screen_; }
    // The terminal's line settings, as the program left them.
    termios line() const {
        termios t{};
        tcgetattr(master_, &t);
        return t;
    }

  private:
    int occurrences(const std::string& text) const {
        int n = 0;
        for (auto at = screen_.find(text); at != std::string::npos;
             at = screen_.find(text, at + 1)) {
            ++n;
        }
        return n;
    }
    bool pump(int ms) {
        pollfd watch{master_, POLLIN, 0};
        if (poll(&watch, 1, ms) <= 0) {
            return true;
        }
        char chunk[4096];
        const ssize_t n = read(master_, chunk, sizeof chunk);
        if (n <= 0) {
            return false; // the program has gone (EIO on Linux)
        }
        screen_.append(chunk, static_cast<std::size_t>(n));
        return true;
    }

    pid_t child_ = -1;
    int master_ = -1;
    std::string screen_;
};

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

} // namespace
