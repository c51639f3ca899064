#include "live_run.h"

#include "deadline.h"
#include "hex.h"

#include <csignal>
#include <cstdlib>
#include <stdexcept>

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

void pipe_or_throw(int ends[2]) {
    if (pipe2(ends, O_CLOEXEC) != 0) {
        throw std::runtime_error("pipe failed");
    }
}

LiveRun::LiveRun(const std::string& program, const std::string& folder,
                 const std::vector<std::pair<std::string, std::string>>& environment)
    : LiveRun(std::vector<std::string>{program}, folder, environment) {}

LiveRun::LiveRun(const std::vector<std::string>& command, const std::string& folder,
                 const std::vector<std::pair<std::string, std::string>>& environment) {
    std::vector<char*> argv = exec_argv(command);
    int in[2];
    int out[2];
    int err[2];
    pipe_or_throw(in);
    pipe_or_throw(out);
    pipe_or_throw(err);
    child_ = fork();
    if (child_ == 0) {
        if (chdir(folder.c_str()) != 0 || dup2(in[0], 0) < 0 || dup2(out[1], 1) < 0 ||
            dup2(err[1], 2) < 0) {
            _exit(126);
        }
        for (const auto& [name, value] : environment) {
            setenv(name.c_str(), value.c_str(), 1);
        }
        execv(argv[0], argv.data());
        _exit(127);
    }
    close(in[0]);
    close(out[1]);
    close(err[1]);
    in_ = in[1];
    out_ = out[0];
    err_ = err[0];
}

LiveRun::~LiveRun() {
    if (child_ > 0) {
        finish(1000);
    }
}

bool LiveRun::pump(int ms) {
    pollfd watch[2] = {{out_, POLLIN, 0}, {err_, POLLIN, 0}};
    if (out_ < 0 && err_ < 0) {
        return false;
    }
    if (poll(watch, 2, ms) <= 0) {
        return true;
    }
    int* fds[2] = {&out_, &err_};
    std::string* into[2] = {&run_.out, &run_.err};
    for (int i = 0; i < 2; ++i) {
        if (*fds[i] >= 0 && (watch[i].revents & (POLLIN | POLLHUP)) != 0) {
            char chunk[4096];
            const ssize_t n = read(*fds[i], chunk, sizeof chunk);
            if (n > 0) {
                into[i]->append(chunk, static_cast<std::size_t>(n));
            } else {
                close(*fds[i]);
                *fds[i] = -1;
            }
        }
    }
    return true;
}

bool LiveRun::wait_for(const std::string& text, int count, int limit_ms) {
    const Deadline deadline(limit_ms);
    while (occurrences(run_.out, text) < static_cast<std::size_t>(count)) {
        if (deadline.passed() || !pump(10)) {
            return occurrences(run_.out, text) >= static_cast<std::size_t>(count);
        }
    }
    return true;
}

void LiveRun::pause(int ms) {
    const Deadline deadline(ms);
    while (!deadline.passed()) {
        if (!pump(deadline.left_ms())) {
            usleep(1000);
        }
    }
}

void LiveRun::type(const std::string& text) {
    if (in_ >= 0 && write(in_, text.data(), text.size()) != static_cast<ssize_t>(text.size())) {
        throw std::runtime_error("the program took no input");
    }
}

void LiveRun::close_input() {
    if (in_ >= 0) {
        close(in_);
        in_ = -1;
    }
}

void LiveRun::signal(int number) {
    kill(child_, number);
}

ProgramRun LiveRun::finish(int limit_ms) {
    close_input();
    const Deadline deadline(limit_ms);
    while (pump(10)) {
        if (deadline.passed()) {
            kill(child_, SIGKILL);
            break;
        }
    }
    int status = 0;
    waitpid(child_, &status, 0);
    child_ = -1;
    if (out_ >= 0) {
        close(out_);
    }
    if (err_ >= 0) {
        close(err_);
    }
    out_ = err_ = -1;
    run_.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run_;
}
