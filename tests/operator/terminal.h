// A pseudo-terminal with the console on the simulated network behind it, as
// a person at a keyboard has it: the virtual clock's console unless another
// program is named.
#pragma once

#include "program.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

class Terminal {
  public:
    // With a shell, the program runs as a shell's foreground job (its own
    // process group, the shell's parent in the session), where Ctrl-Z stops
    // it: the shell then writes "[stopped icanon=I echo=E]" with the
    // terminal's modes as the job left them, and continues it 200 ms later.
    Terminal(const std::string& folder, const std::string& home,
             const std::vector<std::string>& arguments = {}, const char* program = XBEE_SIM_VIRTUAL,
             bool shell = false) {
        std::vector<std::string> command = {program};
        command.insert(command.end(), arguments.begin(), arguments.end());
        std::vector<char*> argv = exec_argv(command);
        child_ = forkpty(&master_, nullptr, nullptr, nullptr);
        if (child_ == 0) {
            if (chdir(folder.c_str()) != 0) {
                _exit(126);
            }
            setenv("HOME", home.c_str(), 1);
            setenv("TERM", "xterm", 1);
            if (shell) {
                run_as_job(argv);
            }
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
    // To the program, or with a shell to its job.
    void signal(int number) const {
        const pid_t job = tcgetpgrp(master_);
        kill(job > 0 ? -job : child_, number);
    }
    void type(const std::string& keys) {
        ASSERT_EQ(static_cast<ssize_t>(keys.size()), write(master_, keys.data(), keys.size()));
    }
    // Until the editor holds the terminal in its own mode again (no line
    // discipline), for at most 10 s. A Ctrl-D typed before then is the line
    // discipline's end of file, which the editor later reads as a NUL byte.
    bool wait_until_editing() {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while ((line().c_lflag & ICANON) != 0) {
            if (std::chrono::steady_clock::now() > end || !pump(10)) {
                return false;
            }
        }
        return true;
    }
    // The exit code once the program has ended, -1 if it does not within
    // 30 s: its end is awaited, the time is only a bound (an exit saves the
    // history to the disk, which a loaded machine makes slow).
    int finish() {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (std::chrono::steady_clock::now() < end) {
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
    [[noreturn]] static void run_as_job(std::vector<char*>& argv) {
        std::signal(SIGTTOU, SIG_IGN);
        const pid_t job = fork();
        if (job == 0) {
            setpgid(0, 0);
            tcsetpgrp(STDIN_FILENO, getpid());
            std::signal(SIGTTOU, SIG_DFL);
            execv(argv[0], argv.data());
            _exit(127);
        }
        setpgid(job, job);
        for (;;) {
            int status = 0;
            if (waitpid(job, &status, WUNTRACED) != job) {
                _exit(125);
            }
            if (!WIFSTOPPED(status)) {
                _exit(WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
            }
            tcsetpgrp(STDIN_FILENO, getpgrp());
            termios left{};
            tcgetattr(STDIN_FILENO, &left);
            char said[64];
            const int n = std::snprintf(said, sizeof said, "[stopped icanon=%d echo=%d]\r\n",
                                        (left.c_lflag & ICANON) != 0, (left.c_lflag & ECHO) != 0);
            (void)!write(STDOUT_FILENO, said, static_cast<std::size_t>(n));
            usleep(200000);
            tcsetpgrp(STDIN_FILENO, job);
            kill(-job, SIGCONT);
        }
    }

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
