// xbee-console ended by a signal, at each kind of wait, with the adapter's
// pseudo-terminal held open by another process as a real one stays: the port
// must be free at once afterwards, its line as it was found.
#include "fake_system.h"
#include "hex.h"
#include "live_run.h"
#include "named.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <string>

#include <poll.h>

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

namespace {

std::string first_line(const std::string& path) {
    const std::string text = read_file(path);
    return text.substr(0, text.find('\n'));
}

const std::string first_prompt = "\n[ 0 0 0 0 0 0 0 0 ] Target #0 -> ";

enum class Wait { prompt, answer, key, discovery };

struct SignalCase : Named<SignalCase> {
    int signal;
    Wait wait;
    bool latency = false; // started with --latency 2
};

const SignalCase signal_cases[] = {
    {"SigintAtThePrompt", SIGINT, Wait::prompt},
    {"SigtermAtThePrompt", SIGTERM, Wait::prompt},
    {"SighupAtThePrompt", SIGHUP, Wait::prompt},
    {"SigintAwaitingAnAnswer", SIGINT, Wait::answer},
    {"SigtermAwaitingAnAnswer", SIGTERM, Wait::answer},
    {"SighupAwaitingAnAnswer", SIGHUP, Wait::answer},
    {"SigintAtAKeyWait", SIGINT, Wait::key},
    {"SigtermAtAKeyWait", SIGTERM, Wait::key},
    // Those whose default action would leave the timer and the line changed.
    {"SigquitAtThePromptWithLatency", SIGQUIT, Wait::prompt, true},
    {"Sigusr1AtThePromptWithLatency", SIGUSR1, Wait::prompt, true},
    {"SigalrmAwaitingAnAnswerWithLatency", SIGALRM, Wait::answer, true},
    {"SigquitAtAKeyWait", SIGQUIT, Wait::key},
    // Discovery opens the adapter on its own path.
    {"SigintInDiscoveryWithLatency", SIGINT, Wait::discovery, true},
    {"SigtermInDiscoveryWithLatency", SIGTERM, Wait::discovery, true},
    {"SighupInDiscoveryWithLatency", SIGHUP, Wait::discovery, true},
    {"SigquitInDiscoveryWithLatency", SIGQUIT, Wait::discovery, true},
};

class EndedBySignal : public testing::TestWithParam<SignalCase> {};

TEST_P(EndedBySignal, ClosesTheAdapterAndExitsWith128PlusTheSignal) {
    const SignalCase& c = GetParam();
    FakeSystem system;
    Pty pty;
    UsbSerial adapter;
    const std::string latency_timer = system.add(adapter, pty.slave()).port_dir + "/latency_timer";
    TempDir folder;
    if (c.wait != Wait::key) {
        folder.write("xbee_adr.cfg", "");
    }
    const int probe = open(pty.slave().c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(probe, 0);
    termios before{};
    ASSERT_EQ(0, tcgetattr(probe, &before));

    std::vector<std::string> command = {XBEE_CONSOLE};
    if (c.latency) {
        command.insert(command.end(), {"--latency", "2"});
    }
    if (c.wait == Wait::discovery) {
        command.push_back("--discover");
    }
    LiveRun run(command, folder.path,
                {{"XBEE_CONSOLE_SYSFS", system.sysfs()}, {"XBEE_CONSOLE_DEV", system.dev()}});
    switch (c.wait) {
    case Wait::prompt:
        ASSERT_TRUE(run.wait_for(first_prompt)) << visible(run.out());
        break;
    case Wait::answer:
        ASSERT_TRUE(run.wait_for(first_prompt)) << visible(run.out());
        run.type("++ni\n");
        // The request reached the radio, which stays silent: a 6 s wait.
        ASSERT_FALSE(pty.read(8).empty());
        break;
    case Wait::key:
        ASSERT_TRUE(run.wait_for("can't open 'xbee_adr.cfg'\n")) << visible(run.out());
        break;
    case Wait::discovery:
        // Its first request reached the radio, which stays silent.
        ASSERT_FALSE(pty.read(8).empty());
        break;
    }
    if (c.latency) {
        ASSERT_EQ("2", first_line(latency_timer));
    }
    run.pause(50);
    run.signal(c.signal);
    const ProgramRun ended = run.finish(3000);

    EXPECT_EQ(128 + c.signal, ended.exit_code);
    const std::string line = "xbee-console: ended by signal " + std::to_string(c.signal) + "\n";
    ASSERT_GE(ended.err.size(), line.size()) << ended.err;
    EXPECT_EQ(line, ended.err.substr(ended.err.size() - line.size()));
    // Free at once: not exclusive, not locked, opened again by the back end.
    int exclusive = 1;
    ASSERT_EQ(0, ioctl(probe, TIOCGEXCL, &exclusive));
    EXPECT_EQ(0, exclusive);
    termios after{};
    ASSERT_EQ(0, tcgetattr(probe, &after));
    EXPECT_EQ(before.c_lflag, after.c_lflag);
    EXPECT_EQ(before.c_iflag, after.c_iflag);
    EXPECT_EQ(before.c_cflag, after.c_cflag);
    EXPECT_EQ(cfgetospeed(&before), cfgetospeed(&after));
    EXPECT_EQ("16", first_line(latency_timer));
    FT_HANDLE handle = nullptr;
    EXPECT_EQ(FT_OK, FT_Open(0, &handle));
    FT_Close(handle);
    close(probe);
}

INSTANTIATE_TEST_SUITE_P(LinuxConsole, EndedBySignal, testing::ValuesIn(signal_cases),
                         SignalCase::by_name);

std::string first_line_of(const std::string& path) {
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    return line;
}

// Reads the pipe until a line end came or limit_ms passed.
std::string read_line(int fd, int limit_ms) {
    std::string text;
    char c = 0;
    while (text.find('\n') == std::string::npos) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, limit_ms) <= 0 || read(fd, &c, 1) != 1) {
            break;
        }
        text.push_back(c);
    }
    return text;
}

// The exit status within limit_ms, killing the child after it; -1 then.
int wait_for_exit(pid_t child, int limit_ms) {
    int status = 0;
    for (int waited = 0; waited < limit_ms; waited += 10) {
        if (waitpid(child, &status, WNOHANG) == child) {
            return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        }
        usleep(10000);
    }
    kill(child, SIGKILL);
    waitpid(child, &status, 0);
    return -1;
}

// --monitor --json | head -1: the reader goes away after the first record,
// and the next record's write ends the run as a stop signal does, with the
// latency timer the run had set put back.
TEST(EndedByAClosedPipe, MonitorJsonPutsTheLatencyTimerBackAndSaysWhy) {
    FakeSystem system;
    Pty pty;
    const std::string attribute = system.add(UsbSerial{}, pty.slave()).port_dir + "/latency_timer";
    TempDir folder;
    int out[2];
    ASSERT_EQ(0, pipe(out));
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const int err = open(folder.file("err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int null = open("/dev/null", O_RDONLY);
        if (err < 0 || null < 0 || dup2(out[1], STDOUT_FILENO) < 0 ||
            dup2(err, STDERR_FILENO) < 0 || dup2(null, STDIN_FILENO) < 0) {
            _exit(126);
        }
        close(out[0]);
        close(out[1]);
        setenv("XBEE_CONSOLE_SYSFS", system.sysfs().c_str(), 1);
        setenv("XBEE_CONSOLE_DEV", system.dev().c_str(), 1);
        execl(XBEE_CONSOLE, XBEE_CONSOLE, "--monitor", "--json", "--latency", "2", nullptr);
        _exit(127);
    }
    close(out[1]);
    // Open and set up once its latency timer is set: what comes before is
    // emptied from the queue at the open.
    for (int waited = 0; waited < 5000 && first_line_of(attribute) != "2"; waited += 10) {
        usleep(10000);
    }
    EXPECT_EQ("2", first_line_of(attribute));
    usleep(100000);
    const std::vector<std::uint8_t> modem_status = {0x7E, 0x00, 0x02, 0x8A, 0x06, 0x6F};
    pty.write(modem_status);
    const std::string record = read_line(out[0], 5000);
    EXPECT_NE(std::string::npos, record.find("\"name\":\"Modem Status\"")) << record;
    close(out[0]);
    pty.write(modem_status);
    EXPECT_EQ(128 + SIGPIPE, wait_for_exit(child, 5000));
    EXPECT_EQ("16", first_line_of(attribute));
    EXPECT_EQ("xbee-console: ended by signal 13\n", read_file(folder.file("err")));
}

// Started with standard descriptors closed: the adapter must not be opened
// as one of them, or the screen's text would go to the radio.
struct ClosedCase : Named<ClosedCase> {
    bool in, out, err;
};

const ClosedCase closed_cases[] = {
    {"Output", false, true, false},
    {"Error", false, false, true},
    {"OutputAndError", false, true, true},
    {"All", true, true, true},
};

class ClosedStandardDescriptors : public testing::TestWithParam<ClosedCase> {};

TEST_P(ClosedStandardDescriptors, NeverCarryTheScreenToTheRadio) {
    const ClosedCase& c = GetParam();
    FakeSystem system;
    Pty pty;
    system.add(UsbSerial{}, pty.slave());
    TempDir folder;
    folder.write("input", "#\n");
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const int input = open(folder.file("input").c_str(), O_RDONLY);
        if (chdir(folder.path.c_str()) != 0 || dup2(input, STDIN_FILENO) < 0) {
            _exit(126);
        }
        close(input);
        if (c.in) {
            close(STDIN_FILENO);
        }
        if (c.out) {
            close(STDOUT_FILENO);
        } else {
            const int null = open("/dev/null", O_WRONLY);
            dup2(null, STDOUT_FILENO);
            close(null);
        }
        if (c.err) {
            close(STDERR_FILENO);
        }
        alarm(20);
        execl(XBEE_CONSOLE, XBEE_CONSOLE, static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    ASSERT_EQ(child, waitpid(child, &status, 0));
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    // Standard input closed reads as an error; otherwise the quit command.
    EXPECT_EQ(c.in ? 1 : 0, WEXITSTATUS(status));
    // Nothing was sent: no word asked for a frame.
    const std::vector<std::uint8_t> sent = pty.read(4096, 200);
    EXPECT_EQ("", visible(std::string(sent.begin(), sent.end())));
}

INSTANTIATE_TEST_SUITE_P(LinuxConsole, ClosedStandardDescriptors, testing::ValuesIn(closed_cases),
                         ClosedCase::by_name);

} // namespace
