#include "scripted_terminal.h"

#include <fcntl.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

pid_t start_scripted_on_terminal(const TempDir& folder, int& master) {
    const pid_t child = forkpty(&master, nullptr, nullptr, nullptr);
    if (child == 0) {
        if (chdir(folder.path.c_str()) != 0) {
            _exit(126);
        }
        const int out = open("stdout", O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int err = open("stderr", O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (out < 0 || err < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0) {
            _exit(126);
        }
        setenv("XBEE_SCRIPT", "scenario", 1);
        alarm(20);
        execl(XBEE_CONSOLE_SCRIPTED, XBEE_CONSOLE_SCRIPTED, static_cast<char*>(nullptr));
        _exit(127);
    }
    return child;
}

ProgramRun scripted_terminal_run(const TempDir& folder, int status) {
    ProgramRun run;
    run.out = folder.read("stdout");
    run.err = folder.read("stderr");
    run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    return run;
}
