#include "program.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <ftw.h>
#include <sstream>
#include <stdexcept>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

int remove_entry(const char* path, const struct stat*, int, struct FTW*) {
    return ::remove(path);
}

} // namespace

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream all;
    all << in.rdbuf();
    return all.str();
}

TempDir::TempDir() {
    char pattern[] = "/tmp/xbee-test-XXXXXX";
    if (mkdtemp(pattern) == nullptr) {
        throw std::runtime_error("mkdtemp failed");
    }
    path = pattern;
}

TempDir::~TempDir() {
    nftw(path.c_str(), remove_entry, 16, FTW_DEPTH | FTW_PHYS);
}

void TempDir::write(const std::string& name, const std::string& content) const {
    std::ofstream out(file(name), std::ios::binary);
    out << content;
}

std::string TempDir::read(const std::string& name) const {
    return read_file(file(name));
}

std::vector<char*> exec_argv(const std::vector<std::string>& command) {
    std::vector<char*> argv;
    for (const std::string& word : command) {
        argv.push_back(const_cast<char*>(word.c_str()));
    }
    argv.push_back(nullptr);
    return argv;
}

ProgramRun run_program(const std::string& program, const std::string& folder,
                       const std::string& input,
                       const std::vector<std::pair<std::string, std::string>>& environment,
                       unsigned time_limit) {
    return run_program(std::vector<std::string>{program}, folder, input, environment, time_limit);
}

ProgramRun run_program(const std::vector<std::string>& command, const std::string& folder,
                       const std::string& input,
                       const std::vector<std::pair<std::string, std::string>>& environment,
                       unsigned time_limit) {
    std::vector<char*> argv = exec_argv(command);
    TempDir io;
    io.write("stdin", input);
    const pid_t child = fork();
    if (child == 0) {
        if (chdir(folder.c_str()) != 0) {
            _exit(126);
        }
        const int in = open(io.file("stdin").c_str(), O_RDONLY);
        const int out = open(io.file("stdout").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int err = open(io.file("stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (in < 0 || out < 0 || err < 0 || dup2(in, 0) < 0 || dup2(out, 1) < 0 ||
            dup2(err, 2) < 0) {
            _exit(126);
        }
        for (const auto& [name, value] : environment) {
            setenv(name.c_str(), value.c_str(), 1);
        }
        execv(argv[0], argv.data());
        _exit(127);
    }
    // The program handles SIGALRM as a stop of its own, so a hang is ended
    // from here, by a signal nothing can catch.
    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(time_limit);
    while (waitpid(child, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(child, SIGKILL);
            waitpid(child, &status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ProgramRun run;
    run.out = io.read("stdout");
    run.err = io.read("stderr");
    if (WIFEXITED(status)) {
        run.exit_code = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        run.signal = WTERMSIG(status);
    }
    return run;
}
