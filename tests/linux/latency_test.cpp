// The latency timer through the driver's sysfs attribute, put back at the
// close; and what a port without one, or a user without the right, gets.
#include "device_path.h"
#include "fake_system.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

std::string first_line(const std::string& path) {
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    return line;
}

TEST(LinuxLatency, SysfsHoldsTheValueWhileOpenAndWhatWasFoundAfterTheClose) {
    FakeSystem system;
    Pty pty;
    UsbSerial port;
    port.latency_timer = "23";
    const std::string attribute = system.add(port, pty.slave()).port_dir + "/latency_timer";
    FT_HANDLE handle = nullptr;
    ASSERT_EQ(FT_OK, FT_Open(0, &handle));
    std::uint8_t ms = 0;
    EXPECT_EQ(FT_OK, FT_GetLatencyTimer(handle, &ms));
    EXPECT_EQ(23, ms);
    for (const std::uint8_t wanted : {2, 1, 255}) {
        EXPECT_EQ(FT_OK, FT_SetLatencyTimer(handle, wanted));
        EXPECT_EQ(std::to_string(wanted), first_line(attribute));
    }
    EXPECT_EQ(FT_OK, FT_Close(handle));
    EXPECT_EQ("23", first_line(attribute));
}

TEST(LinuxLatency, APortWithoutTheAttributeOrAPseudoTerminalHasNoTimer) {
    FakeSystem system;
    Pty listed;
    Pty by_path;
    UsbSerial port;
    port.latency_timer.reset();
    system.add(port, listed.slave());
    FT_HANDLE handles[2] = {};
    ASSERT_EQ(FT_OK, FT_Open(0, &handles[0]));
    ASSERT_EQ(FT_OK, device_path_open(by_path.slave().c_str(), &handles[1]));
    testing::internal::CaptureStderr();
    for (FT_HANDLE handle : handles) {
        std::uint8_t ms = 99;
        EXPECT_EQ(FT_NOT_SUPPORTED, FT_SetLatencyTimer(handle, 2));
        EXPECT_EQ(FT_NOT_SUPPORTED, FT_GetLatencyTimer(handle, &ms));
        EXPECT_EQ(99, ms);
        FT_Close(handle);
    }
    EXPECT_EQ("", testing::internal::GetCapturedStderr());
}

// Root writes any file; the child gives that up after the open, as a user
// in dialout would be: the node is open, the attribute is root's.
TEST(LinuxLatency, AUserWhoMayNotWriteTheAttributeIsToldWhy) {
    FakeSystem system;
    Pty pty;
    const std::string attribute = system.add(UsbSerial{}, pty.slave()).port_dir + "/latency_timer";
    ASSERT_EQ(0, chmod(attribute.c_str(), 0444));
    // sysfs is readable by everyone.
    ASSERT_EQ(0, chmod(system.root().c_str(), 0755));
    int err_pipe[2];
    ASSERT_EQ(0, pipe(err_pipe));
    const pid_t child = fork();
    if (child == 0) {
        dup2(err_pipe[1], STDERR_FILENO);
        FT_HANDLE handle = nullptr;
        if (FT_Open(0, &handle) != FT_OK ||
            (geteuid() == 0 &&
             (setresgid(65534, 65534, 65534) != 0 || setresuid(65534, 65534, 65534) != 0))) {
            _exit(100);
        }
        _exit(static_cast<int>(FT_SetLatencyTimer(handle, 2)));
    }
    close(err_pipe[1]);
    std::string err;
    char chunk[256];
    for (ssize_t n; (n = read(err_pipe[0], chunk, sizeof chunk)) > 0;) {
        err.append(chunk, static_cast<std::size_t>(n));
    }
    close(err_pipe[0]);
    int status = 0;
    ASSERT_EQ(child, waitpid(child, &status, 0));
    ASSERT_TRUE(WIFEXITED(status));
    // A pseudo-terminal has no low-latency flag to fall back on.
    EXPECT_EQ(static_cast<int>(FT_IO_ERROR), WEXITSTATUS(status));
    EXPECT_NE(std::string::npos, err.find("only root may do")) << err;
    EXPECT_EQ("16", first_line(attribute));
}

} // namespace
