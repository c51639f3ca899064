// The terminal started in a hostile place: an address file that is no regular
// file or that never ends, a standard input that cannot be read. Each run
// must end on its own, say why on standard error, and keep standard output as
// for a missing file or the end of input.
#include "hex.h"
#include "named.h"
#include "program.h"
#include "screen.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Well within the test's own limit: the run has nothing to wait for.
constexpr unsigned limit_s = 20;

std::vector<std::pair<std::string, std::string>> scripted_environment(const TempDir& folder) {
    folder.write("scenario", "");
    return {{"XBEE_SCRIPT", folder.file("scenario")}};
}

struct KindCase : Named<KindCase> {
    void (*make)(const std::string& path);
    const char* reason;
};

void make_socket(const std::string& path) {
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    path.copy(address.sun_path, sizeof address.sun_path - 1);
    ASSERT_EQ(0, bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address));
    close(fd);
}

const KindCase kind_cases[] = {
    {"Directory", [](const std::string& p) { ASSERT_EQ(0, mkdir(p.c_str(), 0700)); },
     "a directory"},
    // With no writer, a plain open waits for one for ever.
    {"Fifo", [](const std::string& p) { ASSERT_EQ(0, mkfifo(p.c_str(), 0600)); }, "a FIFO"},
    // Every NUL is a skipped byte, and there is no end.
    {"LinkToDevZero", [](const std::string& p) { ASSERT_EQ(0, symlink("/dev/zero", p.c_str())); },
     "a device"},
    {"LinkToDevNull", [](const std::string& p) { ASSERT_EQ(0, symlink("/dev/null", p.c_str())); },
     "a device"},
    {"Socket", make_socket, "a socket"},
};

class AddressFileKind : public testing::TestWithParam<KindCase> {};

TEST_P(AddressFileKind, IsRefusedAsOneThatCannotBeOpened) {
    TempDir folder;
    GetParam().make(folder.file("xbee_adr.cfg"));
    const auto started = std::chrono::steady_clock::now();
    const ProgramRun run = run_program(XBEE_CONSOLE_SCRIPTED, folder.path, "\n#\n",
                                       scripted_environment(folder), limit_s);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
    EXPECT_EQ(visible(adapter_banner + "can't open 'xbee_adr.cfg'\n" + listing() + prompt0),
              visible(run.out));
    EXPECT_EQ(std::string("xbee-console-scripted: cannot open 'xbee_adr.cfg': ") +
                  GetParam().reason + "; targets #2 to #4 stay unset\n",
              run.err);
    EXPECT_EQ(0, run.exit_code);
}

INSTANTIATE_TEST_SUITE_P(Hostile, AddressFileKind, testing::ValuesIn(kind_cases),
                         KindCase::by_name);

TEST(AddressFileReason, OfAMissingFileIsTheSystemsOwn) {
    TempDir folder;
    ASSERT_EQ(0, symlink("nowhere", folder.file("xbee_adr.cfg").c_str()));
    const ProgramRun run = run_program(XBEE_CONSOLE_SCRIPTED, folder.path, "\n#\n",
                                       scripted_environment(folder), limit_s);
    EXPECT_EQ(visible(adapter_banner + "can't open 'xbee_adr.cfg'\n" + listing() + prompt0),
              visible(run.out));
    EXPECT_EQ(
        "xbee-console-scripted: cannot open 'xbee_adr.cfg': No such file or directory; targets #2 "
        "to #4 stay unset\n",
        run.err);
    EXPECT_EQ(0, run.exit_code);
}

// The first 64 KiB are read; what lies beyond is ignored as bytes after the
// third record are. Skipped control codes fill the file up to the record.
struct BoundCase : Named<BoundCase> {
    off_t record_at;
    std::string target2;
};

const std::string record = "0013A20040522BAA7D84";
const std::string router = "0 13 A2 0 40 52 2B AA Network Adr: 7D 84 ";

const std::string zero = "0 0 0 0 0 0 0 0 Network Adr: 0 0 ";

const BoundCase bound_cases[] = {
    {"RecordEndingAtTheBound", 65536 - 20, router},
    // As at an end of file inside a record: the bytes completed are stored.
    {"RecordCutByTheBound", 65536 - 19, "0 13 A2 0 40 52 2B AA Network Adr: 7D 0 "},
    {"RecordBeyondTheBound", 65536, zero},
    // Sparse: a gigabyte of NUL bytes that would take seconds to skip.
    {"RecordAfterAGigabyte", off_t{1} << 30, zero},
};

class AddressFileBound : public testing::TestWithParam<BoundCase> {};

TEST_P(AddressFileBound, IgnoresWhatLiesBeyond64KiB) {
    TempDir folder;
    const std::string path = folder.file("xbee_adr.cfg");
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(static_cast<ssize_t>(record.size()),
              pwrite(fd, record.data(), record.size(), GetParam().record_at));
    close(fd);
    const auto started = std::chrono::steady_clock::now();
    const ProgramRun run = run_program(XBEE_CONSOLE_SCRIPTED, folder.path, "#\n",
                                       scripted_environment(folder), limit_s);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
    EXPECT_EQ(visible(adapter_banner + listing(GetParam().target2) + prompt0), visible(run.out));
    EXPECT_EQ("", run.err);
    EXPECT_EQ(0, run.exit_code);
}

INSTANTIATE_TEST_SUITE_P(Hostile, AddressFileBound, testing::ValuesIn(bound_cases),
                         BoundCase::by_name);

// Standard input as the case makes it; output and exit as for run_program.
struct StdinCase : Named<StdinCase> {
    int (*open_input)(const TempDir& folder); // -1: leave descriptor 0 closed
    const char* err;
    int exit_code;
};

const StdinCase stdin_cases[] = {
    {"Directory", [](const TempDir& f) { return open(f.path.c_str(), O_RDONLY); },
     "xbee-console-scripted: reading standard input failed: Is a directory\n", 1},
    {"Closed", [](const TempDir&) { return -1; },
     "xbee-console-scripted: reading standard input failed: Bad file descriptor\n", 1},
    {"WriteOnly",
     [](const TempDir& f) { return open(f.file("sink").c_str(), O_WRONLY | O_CREAT, 0600); },
     "xbee-console-scripted: reading standard input failed: Bad file descriptor\n", 1},
    {"EmptyFileIsTheEndOfInput",
     [](const TempDir& f) { return open(f.file("scenario").c_str(), O_RDONLY); }, "", 0},
};

class StandardInput : public testing::TestWithParam<StdinCase> {};

TEST_P(StandardInput, ThatCannotBeReadEndsTheRunWithExitCode1) {
    TempDir folder;
    const auto environment = scripted_environment(folder);
    folder.write("xbee_adr.cfg", "");
    const pid_t child = fork();
    if (child == 0) {
        const int in = GetParam().open_input(folder);
        const int out = open(folder.file("stdout").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int err = open(folder.file("stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (chdir(folder.path.c_str()) != 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0 ||
            (in >= 0 ? dup2(in, 0) : close(0)) < 0) {
            _exit(126);
        }
        if (in > 2) {
            close(in);
        }
        for (const auto& [name, value] : environment) {
            setenv(name.c_str(), value.c_str(), 1);
        }
        alarm(limit_s);
        execl(XBEE_CONSOLE_SCRIPTED, XBEE_CONSOLE_SCRIPTED, static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(GetParam().exit_code, WEXITSTATUS(status));
    EXPECT_EQ(GetParam().err, folder.read("stderr"));
    EXPECT_EQ(visible(adapter_banner + listing() + prompt0), visible(folder.read("stdout")));
}

INSTANTIATE_TEST_SUITE_P(Hostile, StandardInput, testing::ValuesIn(stdin_cases),
                         StdinCase::by_name);

// Standard output that takes nothing: the transcript is lost, and the run
// must say so and fail rather than end as if all was shown.
struct FullCase : Named<FullCase> {
    std::vector<std::string> arguments;
};

const FullCase full_cases[] = {
    {"Session", {}},
    {"Help", {"--help"}},
    {"Version", {"--version"}},
};

class FullOutput : public testing::TestWithParam<FullCase> {};

TEST_P(FullOutput, EndsTheRunWithExitCode1AndANote) {
    TempDir folder;
    const auto environment = scripted_environment(folder);
    folder.write("xbee_adr.cfg", "");
    folder.write("input", "++ni\n#\n");
    std::vector<std::string> command = {XBEE_CONSOLE_SCRIPTED};
    command.insert(command.end(), GetParam().arguments.begin(), GetParam().arguments.end());
    std::vector<char*> argv = exec_argv(command);
    const pid_t child = fork();
    if (child == 0) {
        const int in = open(folder.file("input").c_str(), O_RDONLY);
        const int out = open("/dev/full", O_WRONLY);
        const int err = open(folder.file("stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (chdir(folder.path.c_str()) != 0 || in < 0 || out < 0 || dup2(in, 0) < 0 ||
            dup2(out, 1) < 0 || dup2(err, 2) < 0) {
            _exit(126);
        }
        for (const auto& [name, value] : environment) {
            setenv(name.c_str(), value.c_str(), 1);
        }
        alarm(limit_s);
        execv(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(1, WEXITSTATUS(status));
    // The last line; why, when the failing write is the last one.
    const std::string err = folder.read("stderr");
    const std::size_t last = err.rfind('\n', err.size() - 2);
    const std::string line = err.substr(last == std::string::npos ? 0 : last + 1);
    EXPECT_EQ(0u, line.find("xbee-console-scripted: writing standard output failed")) << err;
    EXPECT_NE(std::string::npos, line.find("; what was shown is incomplete\n")) << err;
}

INSTANTIATE_TEST_SUITE_P(Hostile, FullOutput, testing::ValuesIn(full_cases), FullCase::by_name);

} // namespace
