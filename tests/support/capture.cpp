#include "capture.h"

#include <gtest/gtest.h>

#include <cstdio>

#include <fcntl.h>
#include <pty.h>
#include <unistd.h>

void capture_begin() {
    std::fflush(stdout);
    testing::internal::CaptureStdout();
}

std::string capture_end() {
    std::fflush(stdout);
    return testing::internal::GetCapturedStdout();
}

bool error_terminal_begin(ErrorTerminal& t) {
    if (openpty(&t.master, &t.terminal, nullptr, nullptr, nullptr) != 0) {
        ADD_FAILURE() << "no pseudo-terminal for standard error";
        return false;
    }
    std::fflush(stderr);
    t.saved = dup(STDERR_FILENO);
    dup2(t.terminal, STDERR_FILENO);
    return true;
}

std::string error_terminal_end(ErrorTerminal& t) {
    std::fflush(stderr);
    dup2(t.saved, STDERR_FILENO);
    close(t.saved);
    close(t.terminal);
    fcntl(t.master, F_SETFL, O_NONBLOCK);
    std::string shown;
    char bytes[8192];
    for (ssize_t n; (n = read(t.master, bytes, sizeof bytes)) > 0;) {
        shown.append(bytes, static_cast<std::size_t>(n));
    }
    close(t.master);
    t = {};
    return shown;
}
