// Which adapter FT_Open finds, and what it says when it cannot open one.
#include "device_path.h"
#include "fake_system.h"
#include "linux_adapter.h"
#include "named.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include <fcntl.h>
#include <grp.h>
#include <sched.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

namespace {

struct Outcome {
    FT_STATUS status;
    std::string out;
    std::string err;
    FT_HANDLE handle;
};

Outcome open_first(int index = 0) {
    Outcome outcome{};
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    outcome.status = FT_Open(index, &outcome.handle);
    outcome.err = testing::internal::GetCapturedStderr();
    outcome.out = testing::internal::GetCapturedStdout();
    return outcome;
}

std::int32_t com_port(FT_HANDLE handle) {
    std::int32_t port = 0;
    EXPECT_EQ(FT_OK, FT_GetComPortNumber(handle, &port));
    return port;
}

std::size_t lines(const std::string& text) {
    return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

// One line on stderr naming the cause, nothing on stdout.
void expect_explained(const Outcome& outcome, const std::string& says) {
    EXPECT_EQ("", outcome.out);
    EXPECT_EQ(1u, lines(outcome.err)) << outcome.err;
    EXPECT_EQ(0u, outcome.err.rfind("xbee-console: ", 0)) << outcome.err;
    EXPECT_NE(std::string::npos, outcome.err.find(says)) << outcome.err;
}

UsbSerial port(const std::string& tty) {
    UsbSerial p;
    p.tty = tty;
    return p;
}

TEST(LinuxOpen, WithoutAdaptersReportsDeviceNotFoundAndSaysSo) {
    FakeSystem system;
    const Outcome outcome = open_first();
    EXPECT_EQ(FT_DEVICE_NOT_FOUND, outcome.status);
    expect_explained(outcome, "no FTDI adapter found");
}

TEST(LinuxOpen, WithoutAnyUsbSerialDirectoryReportsDeviceNotFound) {
    FakeSystem system;
    std::filesystem::remove_all(system.sysfs() + "/bus");
    const Outcome outcome = open_first();
    EXPECT_EQ(FT_DEVICE_NOT_FOUND, outcome.status);
    expect_explained(outcome, "no FTDI adapter found");
}

TEST(LinuxOpen, OpensTheOnlyAdapterAndReportsItsTtyNumber) {
    FakeSystem system;
    Pty pty;
    system.add(port("ttyUSB3"), pty.slave());
    const Outcome outcome = open_first();
    ASSERT_EQ(FT_OK, outcome.status) << outcome.err;
    EXPECT_EQ("", outcome.out);
    EXPECT_EQ("", outcome.err);
    EXPECT_EQ(3, com_port(outcome.handle));
    EXPECT_EQ(FT_OK, FT_Close(outcome.handle));
}

TEST(LinuxOpen, NumbersAdaptersByTtyNumberNotByName) {
    FakeSystem system;
    Pty ten;
    Pty two;
    system.add(port("ttyUSB10"), ten.slave());
    system.add(port("ttyUSB2"), two.slave());
    const Outcome first = open_first(0);
    const Outcome second = open_first(1);
    ASSERT_EQ(FT_OK, first.status) << first.err;
    ASSERT_EQ(FT_OK, second.status) << second.err;
    EXPECT_EQ(2, com_port(first.handle));
    EXPECT_EQ(10, com_port(second.handle));
    EXPECT_EQ(FT_DEVICE_NOT_FOUND, open_first(2).status);
    FT_Close(first.handle);
    FT_Close(second.handle);
}

TEST(LinuxOpen, IgnoresUsbSerialPortsOfOtherDrivers) {
    FakeSystem system;
    Pty prolific;
    Pty ftdi;
    UsbSerial other = port("ttyUSB0");
    other.driver = "pl2303";
    other.vendor = "067b";
    other.product = "2303";
    system.add(other, prolific.slave());
    system.add(port("ttyUSB1"), ftdi.slave());
    const Outcome outcome = open_first();
    ASSERT_EQ(FT_OK, outcome.status) << outcome.err;
    EXPECT_EQ(1, com_port(outcome.handle));
    FT_Close(outcome.handle);

    const auto ports = d2xx_linux::ftdi_ports(system.sysfs());
    ASSERT_EQ(1u, ports.size());
    EXPECT_EQ("ttyUSB1", ports[0].tty);
}

TEST(LinuxOpen, OnlyAnotherDriversPortMeansNoAdapter) {
    FakeSystem system;
    Pty pty;
    UsbSerial other = port("ttyUSB0");
    other.driver = "cp210x";
    system.add(other, pty.slave());
    const Outcome outcome = open_first();
    EXPECT_EQ(FT_DEVICE_NOT_FOUND, outcome.status);
    expect_explained(outcome, "no FTDI adapter found");
}

TEST(LinuxOpen, ListedPortWithoutDeviceNodeIsNotFound) {
    FakeSystem system;
    system.add(port("ttyUSB0"), "");
    const Outcome outcome = open_first();
    EXPECT_EQ(FT_DEVICE_NOT_FOUND, outcome.status);
    expect_explained(outcome, system.dev() + "/ttyUSB0 does not exist");
}

TEST(LinuxOpen, NodeThatIsNoTerminalIsRefused) {
    FakeSystem system;
    const std::string plain = system.root() + "/plain-file";
    std::ofstream(plain) << "not a tty\n";
    system.add(port("ttyUSB0"), plain);
    const Outcome outcome = open_first();
    EXPECT_EQ(FT_DEVICE_NOT_OPENED, outcome.status);
    expect_explained(outcome, "is not a serial port");
}

TEST(LinuxOpen, SecondOpenOfTheSameAdapterIsRefusedAsBusy) {
    FakeSystem system;
    Pty pty;
    system.add(port("ttyUSB0"), pty.slave());
    const Outcome first = open_first();
    ASSERT_EQ(FT_OK, first.status) << first.err;
    const Outcome second = open_first();
    EXPECT_EQ(FT_DEVICE_NOT_OPENED, second.status);
    expect_explained(second, "is in use by another program");

    // Closing hands the adapter back.
    EXPECT_EQ(FT_OK, FT_Close(first.handle));
    const Outcome third = open_first();
    ASSERT_EQ(FT_OK, third.status) << third.err;
    FT_Close(third.handle);
}

TEST(LinuxOpen, AnotherProgramsExclusiveUseMeansBusy) {
    FakeSystem system;
    Pty pty;
    system.add(port("ttyUSB0"), pty.slave());
    const int holder = open(pty.slave().c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(0, flock(holder, LOCK_EX));
    const Outcome outcome = open_first();
    EXPECT_EQ(FT_DEVICE_NOT_OPENED, outcome.status);
    expect_explained(outcome, "is in use by another program");
    close(holder);
}

// The node's group, as the message must name it.
std::string group_of(const std::string& path) {
    struct stat status {};
    stat(path.c_str(), &status);
    const group* owner = getgrgid(status.st_gid);
    return owner != nullptr ? owner->gr_name : std::to_string(status.st_gid);
}

// A node the user may not open: the advice names the group when joining it
// would help, and says who may open it when the group is shut out too.
// FT_Open in a child that `prepare` has set up (a prepare that fails exits
// 100), so that the test's own identity and descriptors stay as they were;
// the child's standard error is collected. exit_code is -1 when the child
// could not be run or did not exit.
struct ChildOpen {
    int exit_code;
    std::string err;
};

template <typename Prepare> ChildOpen open_in_child(Prepare prepare) {
    int err_pipe[2];
    if (pipe(err_pipe) != 0) {
        return {-1, "pipe failed"};
    }
    const pid_t child = fork();
    if (child == 0) {
        dup2(err_pipe[1], STDERR_FILENO);
        if (!prepare()) {
            _exit(100);
        }
        FT_HANDLE handle = nullptr;
        _exit(static_cast<int>(FT_Open(0, &handle)));
    }
    close(err_pipe[1]);
    ChildOpen result{-1, ""};
    char chunk[256];
    for (ssize_t n; child > 0 && (n = read(err_pipe[0], chunk, sizeof chunk)) > 0;) {
        result.err.append(chunk, static_cast<std::size_t>(n));
    }
    close(err_pipe[0]);
    int wait_status = 0;
    if (child > 0 && waitpid(child, &wait_status, 0) == child && WIFEXITED(wait_status)) {
        result.exit_code = WEXITSTATUS(wait_status);
    }
    return result;
}

struct LockedCase : Named<LockedCase> {
    mode_t mode;      // as root; as another user the owner's bits are cleared
    bool names_group; // else: only the owner may open it
};

const LockedCase locked_cases[] = {
    {"GroupMayOpenIt", 0660, true},         // a ttyUSB: root's, read and written by dialout
    {"OnlyTheOwnerMayOpenIt", 0600, false}, // a pseudo-terminal
};

class LockedNode : public testing::TestWithParam<LockedCase> {};

TEST_P(LockedNode, PermissionDeniedSaysWhatWouldHelp) {
    const LockedCase& c = GetParam();
    FakeSystem system;
    const std::string node = system.root() + "/locked-node";
    std::ofstream(node) << "";
    system.add(port("ttyUSB0"), node);
    if (geteuid() == 0) {
        // nobody must see the tree, and be refused only the node.
        std::filesystem::permissions(system.root(), std::filesystem::perms::owner_all |
                                                        std::filesystem::perms::group_read |
                                                        std::filesystem::perms::group_exec |
                                                        std::filesystem::perms::others_read |
                                                        std::filesystem::perms::others_exec);
        const group* dialout = getgrnam("dialout");
        ASSERT_EQ(0, chown(node.c_str(), 0, dialout != nullptr ? dialout->gr_gid : 20));
        ASSERT_EQ(0, chmod(node.c_str(), c.mode));
    } else {
        // The owner's own bits cleared refuse the owner whatever the group may.
        ASSERT_EQ(0, chmod(node.c_str(), c.mode & 077));
    }

    // root opens anything, so the open runs as nobody in a child.
    const ChildOpen child = open_in_child([] {
        return geteuid() != 0 ||
               (setgroups(0, nullptr) == 0 && setgid(65534) == 0 && setuid(65534) == 0);
    });
    ASSERT_EQ(static_cast<int>(FT_DEVICE_NOT_OPENED), child.exit_code) << child.err;
    const std::string& err = child.err;
    Outcome outcome{};
    outcome.err = err;
    expect_explained(outcome, "permission denied on " + system.dev() + "/ttyUSB0");
    if (c.names_group) {
        EXPECT_NE(std::string::npos, err.find("group '" + group_of(node) + "'")) << err;
    } else {
        EXPECT_NE(std::string::npos, err.find("only its owner may open it")) << err;
        EXPECT_EQ(std::string::npos, err.find("usermod")) << err;
    }
}

INSTANTIATE_TEST_SUITE_P(LinuxOpen, LockedNode, testing::ValuesIn(locked_cases),
                         LockedCase::by_name);

// The device number sysfs gives the port, against the node the link leads to.
struct NodeCase : Named<NodeCase> {
    std::string (*device_number)(const Pty& other); // nullptr: no attribute
};

std::string number_of(const std::string& path) {
    struct stat status {};
    stat(path.c_str(), &status);
    return std::to_string(major(status.st_rdev)) + ":" + std::to_string(minor(status.st_rdev));
}

const NodeCase node_cases[] = {
    {"AnotherTerminal", [](const Pty& other) { return number_of(other.slave()); }},
    {"NoDeviceNumber", nullptr},
    {"GarbledDeviceNumber", [](const Pty&) { return std::string("188:x"); }},
    {"TrailingJunk", [](const Pty& other) { return number_of(other.slave()) + "x"; }},
};

class NodeOfTheAdapter : public testing::TestWithParam<NodeCase> {};

TEST_P(NodeOfTheAdapter, MustBeTheDeviceSysfsNames) {
    FakeSystem system;
    Pty pty;
    Pty other;
    const FakeSystem::Added added = system.add(port("ttyUSB0"), pty.slave());
    const std::string attribute = added.port_dir + "/tty/ttyUSB0/dev";
    std::filesystem::remove(attribute);
    if (GetParam().device_number != nullptr) {
        std::ofstream(attribute) << GetParam().device_number(other) << "\n";
    }
    const Outcome outcome = open_first();
    EXPECT_EQ(FT_DEVICE_NOT_OPENED, outcome.status);
    expect_explained(outcome, "is not the adapter's device node");
    // Refused before it was touched: the lock is free.
    const int fd = open(pty.slave().c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(0, flock(fd, LOCK_EX | LOCK_NB));
    close(fd);
}

INSTANTIATE_TEST_SUITE_P(LinuxOpen, NodeOfTheAdapter, testing::ValuesIn(node_cases),
                         NodeCase::by_name);

// The adapter's node as the console's own terminal: opening it would put the
// operator's terminal in raw mode at 9600 baud and write frames on the screen.
// The pseudo-terminal stands for the operator's: one of the standard
// descriptors, or the session's controlling terminal with all three
// redirected, reached by its own name or by /dev/tty.
struct OwnCase : Named<OwnCase> {
    int standard;      // the descriptor it becomes, -1: none
    bool controlling;  // it becomes the controlling terminal of a new session
    const char* alias; // the node's link leads here instead of the slave
};

class OwnTerminal : public testing::TestWithParam<OwnCase> {};

TEST_P(OwnTerminal, IsRefused) {
    const OwnCase& c = GetParam();
    FakeSystem system;
    Pty pty;
    system.add(port("ttyUSB0"), c.alias != nullptr ? c.alias : pty.slave());
    termios before{};
    const int probe = open(pty.slave().c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(probe, 0);
    ASSERT_EQ(0, tcgetattr(probe, &before));
    const ChildOpen child = open_in_child([&probe, &c] {
        if (c.controlling && (setsid() < 0 || ioctl(probe, TIOCSCTTY, 0) != 0)) {
            return false;
        }
        return c.standard < 0 || dup2(probe, c.standard) >= 0;
    });
    ASSERT_EQ(static_cast<int>(FT_DEVICE_NOT_OPENED), child.exit_code) << child.err;
    const std::string& err = child.err;
    if (c.standard != STDERR_FILENO) {
        EXPECT_NE(std::string::npos, err.find("is this console's own terminal")) << err;
    }
    termios after{};
    ASSERT_EQ(0, tcgetattr(probe, &after));
    EXPECT_EQ(before.c_lflag, after.c_lflag);
    EXPECT_EQ(cfgetospeed(&before), cfgetospeed(&after));
    close(probe);
}

INSTANTIATE_TEST_SUITE_P(LinuxOpen, OwnTerminal,
                         testing::Values(OwnCase{"StandardInput", STDIN_FILENO, false, nullptr},
                                         OwnCase{"StandardOutput", STDOUT_FILENO, false, nullptr},
                                         OwnCase{"StandardError", STDERR_FILENO, false, nullptr},
                                         OwnCase{"SessionsTerminal", -1, true, nullptr},
                                         OwnCase{"DevTty", -1, true, "/dev/tty"}),
                         OwnCase::by_name);

TEST(LinuxOpen, CloseRestoresTheLineFoundAtTheOpen) {
    FakeSystem system;
    Pty pty;
    system.add(port("ttyUSB0"), pty.slave());
    // Held open, as a pseudo-terminal's other users keep it.
    const int probe = open(pty.slave().c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(probe, 0);
    termios before{};
    ASSERT_EQ(0, tcgetattr(probe, &before));
    before.c_lflag |= ICANON | ECHO;
    cfsetispeed(&before, B4800);
    cfsetospeed(&before, B4800);
    ASSERT_EQ(0, tcsetattr(probe, TCSANOW, &before));

    const Outcome outcome = open_first();
    ASSERT_EQ(FT_OK, outcome.status) << outcome.err;
    termios during{};
    ASSERT_EQ(0, tcgetattr(probe, &during));
    EXPECT_EQ(speed_t{B9600}, cfgetospeed(&during));
    EXPECT_EQ(0u, during.c_lflag & (ICANON | ECHO));
    EXPECT_EQ(FT_OK, FT_Close(outcome.handle));

    termios after{};
    ASSERT_EQ(0, tcgetattr(probe, &after));
    EXPECT_EQ(speed_t{B4800}, cfgetospeed(&after));
    EXPECT_EQ(before.c_lflag, after.c_lflag);
    EXPECT_EQ(before.c_iflag, after.c_iflag);
    EXPECT_EQ(before.c_oflag, after.c_oflag);
    int exclusive = 1;
    ASSERT_EQ(0, ioctl(probe, TIOCGEXCL, &exclusive));
    EXPECT_EQ(0, exclusive);
    close(probe);
}

// A session in a devpts instance of its own (a container's), its terminal
// numbered as one here, on its standard descriptors: ready ('y', then its
// process ID) on the pipe, or 'n' where namespaces or mounts are not
// allowed. The child holds the instance's other ends until it is killed.
void container_session(const std::string& mount_at, unsigned number, int ready) {
    auto say = [ready](const void* bytes, std::size_t size) {
        return write(ready, bytes, size) == static_cast<ssize_t>(size);
    };
    if (unshare(CLONE_NEWNS) != 0 ||
        mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        mount("devpts", mount_at.c_str(), "devpts", 0, "newinstance,ptmxmode=0666") != 0) {
        say("n", 1);
        _exit(0);
    }
    // Numbers go lowest first: the one asked for is the last of these.
    unsigned got = ~0u;
    for (unsigned i = 0; i <= number; ++i) {
        const int master = open((mount_at + "/ptmx").c_str(), O_RDWR | O_NOCTTY);
        int unlock = 0;
        if (master < 0 || ioctl(master, TIOCSPTLCK, &unlock) != 0 ||
            ioctl(master, TIOCGPTN, &got) != 0) {
            say("n", 1);
            _exit(0);
        }
    }
    if (got != number) {
        say("n", 1);
        _exit(0);
    }
    const pid_t holder = fork();
    if (holder == 0) {
        setsid();
        const int terminal = open((mount_at + "/" + std::to_string(number)).c_str(), O_RDWR);
        if (terminal < 0 || ioctl(terminal, TIOCSCTTY, 0) != 0) {
            say("n", 1);
            _exit(0);
        }
        dup2(terminal, 0);
        dup2(terminal, 1);
        dup2(terminal, 2);
        const pid_t self = getpid();
        say("y", 1);
        say(&self, sizeof self);
        pause();
        _exit(0);
    }
    pause();
    _exit(0);
}

// A pseudo-terminal's number is unique only within its devpts instance: a
// container's session on the same number holds another terminal, and this
// one is opened; a session on this one, in this instance, is still refused.
TEST(LinuxOpen, ASessionOnTheSameNumberInAnotherPtyInstanceHoldsAnotherTerminal) {
    FakeSystem system;
    Pty pty;
    const std::string prefix = "/dev/pts/";
    ASSERT_EQ(0u, pty.slave().rfind(prefix, 0)) << pty.slave();
    const auto number = static_cast<unsigned>(std::stoul(pty.slave().substr(prefix.size())));
    char folder[] = "/tmp/xbee-devpts-XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(folder));
    int ready[2];
    ASSERT_EQ(0, pipe(ready));
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(ready[0]);
        container_session(folder, number, ready[1]);
    }
    close(ready[1]);
    char answer = 'n';
    pid_t holder = -1;
    const bool held = read(ready[0], &answer, 1) == 1 && answer == 'y' &&
                      read(ready[0], &holder, sizeof holder) == sizeof holder;
    close(ready[0]);
    if (!held) {
        kill(child, SIGKILL);
        waitpid(child, nullptr, 0);
        rmdir(folder);
        GTEST_SKIP() << "no mount namespace and devpts instance of its own here";
    }

    FT_HANDLE handle = nullptr;
    testing::internal::CaptureStderr();
    const FT_STATUS status = device_path_open(pty.slave().c_str(), &handle);
    const std::string err = testing::internal::GetCapturedStderr();
    if (status == FT_OK) {
        FT_Close(handle);
    }
    kill(holder, SIGKILL);
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    rmdir(folder);
    // A session outside the test (a container on this machine) whose
    // descriptors prove nothing is rightly a holder, and hides the case.
    const std::string named = "(process " + std::to_string(holder) + ")";
    if (status != FT_OK && err.find(named) == std::string::npos) {
        GTEST_SKIP() << "a process outside the test holds a terminal of this number: " << err;
    }
    EXPECT_EQ(FT_OK, status) << err;

    // The same number's session in this instance.
    const pid_t here = fork();
    ASSERT_GE(here, 0);
    if (here == 0) {
        setsid();
        const int terminal = open(pty.slave().c_str(), O_RDWR);
        if (terminal >= 0 && ioctl(terminal, TIOCSCTTY, 0) == 0) {
            pause();
        }
        _exit(1);
    }
    bool refused = false;
    std::string said;
    for (int tries = 0; tries < 100 && !refused; ++tries) {
        usleep(20000);
        testing::internal::CaptureStderr();
        refused = device_path_open(pty.slave().c_str(), &handle) != FT_OK;
        said = testing::internal::GetCapturedStderr();
        if (!refused) {
            FT_Close(handle);
        }
    }
    kill(here, SIGKILL);
    waitpid(here, nullptr, 0);
    EXPECT_TRUE(refused);
    EXPECT_NE(std::string::npos, said.find("as its terminal (process " + std::to_string(here)))
        << said;
}

} // namespace
