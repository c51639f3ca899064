#include "sim_pty.h"

#include "live_run.h"

#include <stdexcept>

#include <sys/wait.h>
#include <unistd.h>

SimPty::SimPty(const std::string& program, const std::vector<std::string>& arguments) {
    std::vector<std::string> command = {program};
    command.insert(command.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv = exec_argv(command);
    int in[2];
    int out[2];
    pipe_or_throw(in);
    pipe_or_throw(out);
    child_ = fork();
    if (child_ == 0) {
        if (dup2(in[0], 0) < 0 || dup2(out[1], 1) < 0) {
            _exit(126);
        }
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    close(in[0]);
    close(out[1]);
    in_ = in[1];
    // The first line is the terminal's path.
    char c = 0;
    while (read(out[0], &c, 1) == 1 && c != '\n') {
        slave_ += c;
    }
    close(out[0]);
    if (slave_.empty()) {
        throw std::runtime_error("xbee-sim-pty gave no terminal");
    }
}

SimPty::~SimPty() {
    stop();
}

void SimPty::stop() {
    if (child_ > 0) {
        close(in_);
        waitpid(child_, nullptr, 0);
        child_ = -1;
    }
}
