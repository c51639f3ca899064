// xbee-sim-pty --state: a file it cannot take whole stops the start; a WR it
// cannot save is answered with an error; one simulator per file.
#include "named.h"
#include "program.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <ostream>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

namespace {

struct StateCase : Named<StateCase> {
    // Makes what stands at the state file's path; nullptr: nothing.
    void (*make)(const std::string& path);
    int exit_code;
    std::string err;
};

void write(const std::string& path, const std::string& text) {
    std::FILE* file = std::fopen(path.c_str(), "w");
    std::fputs(text.c_str(), file);
    std::fclose(file);
}

class SimPtyState : public testing::TestWithParam<StateCase> {};

} // namespace

TEST_P(SimPtyState, StartsOrRefusesWithOneLine) {
    const StateCase& c = GetParam();
    TempDir dir;
    TempDir outside;
    outside.write("target", "xbee-sim saved settings 1\n");
    std::string file = dir.file("radios.state");
    if (c.make != nullptr) {
        c.make(file);
    }
    // The device itself: nothing may be made beside it.
    if (std::filesystem::is_character_file(file)) {
        file = std::filesystem::read_symlink(file).string();
    }
    // Standard input closes at once: a started run ends with 0.
    const auto start = std::chrono::steady_clock::now();
    const ProgramRun run = run_program({XBEE_SIM_PTY, "--state", file}, dir.path, "", {}, 10);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5)) << "no wait";
    EXPECT_EQ(c.exit_code, run.exit_code);
    std::string err = c.err;
    if (const std::size_t at = err.find("{file}"); at != std::string::npos) {
        err.replace(at, 6, file);
    }
    EXPECT_EQ(err, run.err);
    if (c.exit_code == 0) {
        EXPECT_EQ(0u, run.out.rfind("/dev/", 0)) << run.out; // it served a terminal
    } else {
        EXPECT_EQ("", run.out) << "no terminal for a refused start";
    }
    if (c.make == nullptr) {
        EXPECT_EQ("", read_file(file)) << "the file waits for the first WR";
    }
    EXPECT_EQ("xbee-sim saved settings 1\n", outside.read("target"));
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Files, SimPtyState, testing::Values(
    StateCase{"Missing", nullptr, 0, ""},
    StateCase{"Valid", [](const std::string& p) {
        write(p, "xbee-sim saved settings 1\nnode 0013A20040522BAA\nNI HALL\n"); }, 0, ""},
    StateCase{"NotASettingsFile", [](const std::string& p) { write(p, "hello\n"); }, 1,
              "xbee-sim-pty: {file}: line 1: not a saved-settings file (the first line must be "
              "\"xbee-sim saved settings 1\")\n"},
    StateCase{"BrokenHalfway", [](const std::string& p) {
        write(p, "xbee-sim saved settings 1\nnode 0013A20040522BAA\nNI HALL\nPL 9\n"); }, 1,
              "xbee-sim-pty: {file}: line 4: bad value for PL: 9\n"},
    // What the file says is shown, its control bytes escaped.
    StateCase{"ControlBytesInAValue", [](const std::string& p) {
        write(p, "xbee-sim saved settings 1\nnode 0013A20040522BAA\nID \x1B]0;owned\x07\n"); }, 1,
              "xbee-sim-pty: {file}: line 3: bad value for ID: \\x1B]0;owned\\x07\n"},
    StateCase{"Folder", [](const std::string& p) { mkdir(p.c_str(), 0755); }, 1,
              "xbee-sim-pty: {file}: a directory\n"},
    StateCase{"Fifo", [](const std::string& p) { mkfifo(p.c_str(), 0600); }, 1,
              "xbee-sim-pty: {file}: a FIFO\n"},
    StateCase{"Link", [](const std::string& p) {
        std::filesystem::create_symlink("/etc/hostname", p); }, 1,
              "xbee-sim-pty: {file}: a symbolic link\n"},
    StateCase{"Device", [](const std::string& p) {
        std::filesystem::create_symlink("/dev/zero", p); }, 1,
              "xbee-sim-pty: {file}: a device\n"},
    StateCase{"LargerThanAnyState", [](const std::string& p) {
        write(p, "xbee-sim saved settings 1\n" + std::string(80 * 1024, '#') + "\n"); }, 1,
              "xbee-sim-pty: {file}: larger than 64 KiB: not a state file\n"}),
    StateCase::by_name);
// clang-format on

namespace {

// xbee-sim-pty running with its standard error kept, and a client on its
// terminal at 9600 baud.
class Simulator {
  public:
    explicit Simulator(const std::string& state) {
        int in[2], out[2], err[2];
        // Close-on-exec: the simulator must not hold its own input open.
        if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) {
            return;
        }
        child_ = fork();
        if (child_ == 0) {
            dup2(in[0], 0);
            dup2(out[1], 1);
            dup2(err[1], 2);
            execl(XBEE_SIM_PTY, XBEE_SIM_PTY, "--state", state.c_str(), nullptr);
            _exit(127);
        }
        close(in[0]);
        close(out[1]);
        close(err[1]);
        in_ = in[1];
        err_ = err[0];
        fcntl(err_, F_SETFL, O_NONBLOCK);
        std::string slave;
        for (char c = 0; read(out[0], &c, 1) == 1 && c != '\n';) {
            slave += c;
        }
        close(out[0]);
        if (slave.empty()) {
            return;
        }
        client_ = open(slave.c_str(), O_RDWR | O_NOCTTY);
        termios t{};
        tcgetattr(client_, &t);
        cfmakeraw(&t);
        cfsetspeed(&t, B9600);
        tcsetattr(client_, TCSANOW, &t);
        // The radio's power-up frames, and the settling after the line's change.
        drain(300);
    }
    ~Simulator() {
        if (client_ >= 0) {
            close(client_);
        }
        close(in_);
        if (child_ > 0) {
            waitpid(child_, nullptr, 0);
        }
        close(err_);
    }
    Simulator(const Simulator&) = delete;
    Simulator& operator=(const Simulator&) = delete;

    bool serving() const { return client_ >= 0; }

    // The status of the answer to WR (frame ID 1), -1 when none came.
    int write_settings() {
        const unsigned char wr[] = {0x7E, 0x00, 0x04, 0x08, 0x01, 'W', 'R', 0x4D};
        if (::write(client_, wr, sizeof wr) != static_cast<ssize_t>(sizeof wr)) {
            return -1;
        }
        const std::string got = drain(1000, 9);
        const std::string head = {'\x7E', '\x00', '\x05', '\x88', '\x01', 'W', 'R'};
        const std::size_t at = got.find(head);
        return at == std::string::npos || at + 7 >= got.size()
                   ? -1
                   : static_cast<unsigned char>(got[at + 7]);
    }
    std::string err() {
        char chunk[512];
        for (ssize_t n; (n = read(err_, chunk, sizeof chunk)) > 0;) {
            err_text_.append(chunk, static_cast<std::size_t>(n));
        }
        return err_text_;
    }

  private:
    // What the terminal hands over within ms, or once it holds enough bytes.
    std::string drain(int ms, std::size_t enough = SIZE_MAX) {
        std::string got;
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (got.size() < enough && std::chrono::steady_clock::now() < end) {
            pollfd watch{client_, POLLIN, 0};
            if (poll(&watch, 1, 20) > 0) {
                char chunk[256];
                const ssize_t n = read(client_, chunk, sizeof chunk);
                if (n > 0) {
                    got.append(chunk, static_cast<std::size_t>(n));
                }
            }
        }
        return got;
    }

    pid_t child_ = -1;
    int in_ = -1;
    int err_ = -1;
    int client_ = -1;
    std::string err_text_;
};

} // namespace

TEST(SimPtyWrite, AWriteThatCannotBeSavedAnswersAnErrorAndSaysWhy) {
    std::signal(SIGPIPE, SIG_IGN);
    TempDir dir;
    const std::string state = dir.file("radios.state");
    Simulator sim(state);
    ASSERT_TRUE(sim.serving());
    // Its name taken by a folder, the state cannot be replaced.
    ASSERT_EQ(0, mkdir(state.c_str(), 0755));
    EXPECT_EQ(1, sim.write_settings());
    EXPECT_EQ("xbee-sim-pty: " + state +
                  ": settings not saved, WR answered with an error: " + state + " is a directory\n",
              sim.err());
    ASSERT_EQ(0, rmdir(state.c_str()));
    EXPECT_EQ(0, sim.write_settings());
    EXPECT_EQ(0u, read_file(state).rfind("xbee-sim saved settings 1\n", 0)) << read_file(state);
}

TEST(SimPtyWrite, ASecondSimulatorOnTheSameStateIsRefused) {
    TempDir dir;
    const std::string state = dir.file("radios.state");
    Simulator first(state);
    ASSERT_TRUE(first.serving());
    const ProgramRun second = run_program({XBEE_SIM_PTY, "--state", state}, dir.path, "", {}, 10);
    EXPECT_EQ(1, second.exit_code);
    EXPECT_EQ("xbee-sim-pty: " + state + ": another xbee-sim-pty uses it (" + state +
                  ".lock is locked)\n",
              second.err);
    EXPECT_EQ("", second.out);
    EXPECT_EQ(0, first.write_settings()) << "the first one still saves";
}
