// xbee-sim-pty as a rehearsal of the real thing: a link that keeps its name
// across runs, ends that take the link away, a console that waits for the
// simulator to come back, and a simulator that serves from the background.
#include "deadline.h"
#include "fake_system.h"
#include "hex.h"
#include "live_run.h"
#include "named.h"

#include <gtest/gtest.h>

#include <csignal>
#include <memory>
#include <string>

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

namespace {

std::string link_target(const std::string& link) {
    char target[256];
    const ssize_t n = readlink(link.c_str(), target, sizeof target);
    return n > 0 ? std::string(target, static_cast<std::size_t>(n)) : std::string();
}

bool exists(const std::string& path) {
    struct stat status {};
    return lstat(path.c_str(), &status) == 0;
}

// The first line the simulator prints: the terminal's path.
std::string started(LiveRun& sim) {
    if (!sim.wait_for("\n", 1, 5000)) {
        return {};
    }
    return sim.out().substr(0, sim.out().find('\n'));
}

struct EndCase : Named<EndCase> {
    int signal; // 0: its standard input closes
};

const EndCase end_cases[] = {
    {"InputClosed", 0},
    {"Sigterm", SIGTERM},
    {"Sigint", SIGINT},
    {"Sighup", SIGHUP},
};

class LinkRemovedAtTheEnd : public testing::TestWithParam<EndCase> {};

TEST_P(LinkRemovedAtTheEnd, PointsAtTheTerminalWhileItServes) {
    TempDir folder;
    const std::string link = folder.file("radio");
    LiveRun sim({XBEE_SIM_PTY, "--link", link}, folder.path);
    const std::string slave = started(sim);
    ASSERT_FALSE(slave.empty());
    EXPECT_EQ(slave, link_target(link));

    if (GetParam().signal != 0) {
        sim.signal(GetParam().signal);
    }
    const ProgramRun ended = sim.finish(3000);
    EXPECT_EQ(GetParam().signal == 0 ? 0 : 128 + GetParam().signal, ended.exit_code) << ended.err;
    EXPECT_FALSE(exists(link));
}

INSTANTIATE_TEST_SUITE_P(EveryEnd, LinkRemovedAtTheEnd, testing::ValuesIn(end_cases),
                         EndCase::by_name);

TEST(SimPtyLink, ReplacesAPlantedLinkWithoutWritingThroughIt) {
    TempDir folder;
    folder.write("victim", "keep me\n");
    const std::string link = folder.file("radio");
    ASSERT_EQ(0, symlink(folder.file("victim").c_str(), link.c_str()));

    LiveRun sim({XBEE_SIM_PTY, "--link", link}, folder.path);
    const std::string slave = started(sim);
    ASSERT_FALSE(slave.empty());
    EXPECT_EQ(slave, link_target(link));
    EXPECT_EQ(0, sim.finish(3000).exit_code);
    EXPECT_EQ("keep me\n", folder.read("victim"));
    EXPECT_FALSE(exists(link));
}

TEST(SimPtyLink, LeavesAFileThatIsNoLinkAloneAndDoesNotStart) {
    TempDir folder;
    folder.write("radio", "a file of the user's\n");
    const ProgramRun run =
        run_program({XBEE_SIM_PTY, "--link", folder.file("radio")}, folder.path, "", {}, 10);
    EXPECT_EQ(1, run.exit_code);
    EXPECT_EQ("", run.out);
    EXPECT_NE(std::string::npos, run.err.find("no symbolic link")) << run.err;
    EXPECT_EQ("a file of the user's\n", folder.read("radio"));
}

TEST(SimPtyLink, LeavesALinkAnotherRunMadeMeanwhile) {
    TempDir folder;
    const std::string link = folder.file("radio");
    LiveRun first({XBEE_SIM_PTY, "--link", link}, folder.path);
    ASSERT_FALSE(started(first).empty());
    LiveRun second({XBEE_SIM_PTY, "--link", link}, folder.path);
    const std::string slave = started(second);
    ASSERT_FALSE(slave.empty());
    EXPECT_EQ(0, first.finish(3000).exit_code);
    EXPECT_EQ(slave, link_target(link));
    EXPECT_EQ(0, second.finish(3000).exit_code);
    EXPECT_FALSE(exists(link));
}

// An unplug and a plug-in, rehearsed: the console opened the link, the
// simulator ends and starts again under the same name, and the session goes
// on with the same radio.
TEST(SimPtyLink, ConsoleWithReconnectGoesOnWithARestartedSimulator) {
    TempDir folder;
    const std::string link = folder.file("radio");
    auto sim = std::make_unique<LiveRun>(std::vector<std::string>{XBEE_SIM_PTY, "--link", link},
                                         folder.path);
    ASSERT_FALSE(started(*sim).empty());
    LiveRun console({XBEE_CONSOLE, "--reconnect", "--device", link, "-c", XBEE_ADDRESS_FILE},
                    folder.path);
    ASSERT_TRUE(console.wait_for("Target #0 -> ")) << visible(console.out());
    const std::string answer = "Frame Type 0x88 - AT Command Response";
    console.type("++ni\n");
    ASSERT_TRUE(console.wait_for(answer)) << visible(console.out());

    EXPECT_EQ(0, sim->finish(3000).exit_code);
    sim.reset();
    EXPECT_FALSE(exists(link));
    // The word that finds the adapter gone is not sent.
    console.type("++ni\n");
    console.pause(500);
    sim = std::make_unique<LiveRun>(std::vector<std::string>{XBEE_SIM_PTY, "--link", link},
                                    folder.path);
    ASSERT_FALSE(started(*sim).empty());
    // Lines typed before it is back are refused; the first after, answered.
    const Deadline deadline(15000);
    while (!console.wait_for(answer, 2, 700) && !deadline.passed()) {
        console.type("++ni\n");
    }
    EXPECT_TRUE(console.wait_for(answer, 2, 0)) << visible(console.out());
    console.type("#\n");
    const ProgramRun ended = console.finish(5000);
    EXPECT_EQ(0, ended.exit_code) << ended.err;
    EXPECT_NE(std::string::npos, ended.err.find("the adapter is back")) << ended.err;
}

// Started with & from an interactive shell: its terminal is there, in
// another process group's hands. Reading it would stop the simulator
// (SIGTTIN) and every client would go unanswered.
TEST(SimPtyServing, ServesFromABackgroundProcessGroupOfItsTerminal) {
    TempDir folder;
    const std::string link = folder.file("radio");
    const int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(master, 0);
    ASSERT_EQ(0, grantpt(master));
    ASSERT_EQ(0, unlockpt(master));
    const std::string terminal = ptsname(master);
    int out[2];
    int job_pid[2];
    pipe_or_throw(out);
    pipe_or_throw(job_pid);
    std::vector<std::string> command = {XBEE_SIM_PTY, "--link", link};
    std::vector<char*> argv = exec_argv(command);

    // The shell: a session leader whose controlling terminal this is, with
    // the simulator in a background job.
    const pid_t shell = fork();
    ASSERT_GE(shell, 0);
    if (shell == 0) {
        setsid();
        const int tty = open(terminal.c_str(), O_RDWR);
        if (tty < 0 || ioctl(tty, TIOCSCTTY, 0) != 0) {
            _exit(125);
        }
        const pid_t job = fork();
        if (job == 0) {
            setpgid(0, 0);
            if (dup2(tty, 0) < 0 || dup2(out[1], 1) < 0) {
                _exit(126);
            }
            execv(argv[0], argv.data());
            _exit(127);
        }
        setpgid(job, job);
        if (write(job_pid[1], &job, sizeof job) != sizeof job) {
            _exit(123);
        }
        // Stopped (SIGTTIN) is reported as 99; an end as its exit code.
        int status = 0;
        if (waitpid(job, &status, WUNTRACED) != job) {
            _exit(124);
        }
        if (WIFSTOPPED(status)) {
            kill(job, SIGKILL);
            _exit(99);
        }
        _exit(WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
    }
    close(out[1]);
    close(job_pid[1]);
    pid_t job = -1;
    const bool told = read(job_pid[0], &job, sizeof job) == sizeof job;
    close(job_pid[0]);
    std::string slave;
    for (char c = 0; read(out[0], &c, 1) == 1 && c != '\n';) {
        slave += c;
    }
    close(out[0]);
    ASSERT_TRUE(told && !slave.empty());
    // Something typed at the shell's terminal waits to be read.
    ASSERT_EQ(6, write(master, "typed\n", 6));
    usleep(200000);

    const ProgramRun run = run_program({XBEE_CONSOLE, "--device", link, "-c", XBEE_ADDRESS_FILE},
                                       folder.path, "++ni\n#\n", {}, 20);
    EXPECT_NE(std::string::npos, run.out.find("Frame Type 0x88 - AT Command Response"))
        << visible(run.out);

    // As the shell's kill %1.
    kill(job, SIGTERM);
    int status = 0;
    const Deadline deadline(3000);
    while (waitpid(shell, &status, WNOHANG) == 0) {
        if (deadline.passed()) {
            kill(job, SIGKILL);
            kill(shell, SIGKILL);
            waitpid(shell, &status, 0);
            break;
        }
        usleep(20000);
    }
    close(master);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_NE(99, WEXITSTATUS(status)) << "stopped by SIGTTIN";
    EXPECT_EQ(128 + SIGTERM, WEXITSTATUS(status));
    EXPECT_FALSE(exists(link));
}

} // namespace
