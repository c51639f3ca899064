#include "session.h"

#include "program.h"

#include <cstdlib>
#include <fcntl.h>
#include <regex>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

Outcome run_session(const std::string& program, const Session& session, unsigned time_limit) {
    TempDir folder;
    folder.write("scenario", session.scenario);
    folder.write("stdin", session.input);
    if (session.address_file) {
        folder.write("xbee_adr.cfg", *session.address_file);
    }
    const pid_t child = fork();
    if (child == 0) {
        const int in = open(folder.file("stdin").c_str(), O_RDONLY);
        const int out = open(folder.file("stdout").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int err = open(folder.file("stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (chdir(folder.path.c_str()) != 0 || in < 0 || out < 0 || err < 0 || dup2(in, 0) < 0 ||
            dup2(out, 1) < 0 || dup2(err, 2) < 0) {
            _exit(126);
        }
        setenv("XBEE_SCRIPT", folder.file("scenario").c_str(), 1);
        setenv("XBEE_SCRIPT_WRITES", folder.file("writes").c_str(), 1);
        setenv("XBEE_TAP", folder.file("tap").c_str(), 1);
        setenv("XBEE_PAUSE_MS", std::to_string(session.pause_ms).c_str(), 1);
        // A pending alarm survives exec and kills the program when it is due.
        alarm(time_limit);
        execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    waitpid(child, &status, 0);
    Outcome outcome;
    outcome.out = folder.read("stdout");
    outcome.err = folder.read("stderr");
    outcome.writes = folder.read("writes");
    outcome.tap = folder.read("tap");
    if (WIFEXITED(status)) {
        outcome.exit_code = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        outcome.signal = WTERMSIG(status);
    }
    return outcome;
}

std::string without_handle(const std::string& out) {
    return std::regex_replace(out, std::regex("ftHandle: -?[0-9]+\n"), "ftHandle: HANDLE\n");
}
