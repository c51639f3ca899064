#include "run_dot.h"

#include <cerrno>
#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

DotRun run_dot(const char* format, const char* in, const char* out) {
    char type[16] = "-T";
    for (std::size_t i = 0; format[i] != '\0' && i + 3 < sizeof type; ++i) {
        type[2 + i] = format[i];
        type[3 + i] = '\0';
    }
    char* argv[] = {const_cast<char*>("dot"), type,
                    const_cast<char*>("-o"),  const_cast<char*>(out),
                    const_cast<char*>(in),    nullptr};
    pid_t child = 0;
    const int spawned = posix_spawnp(&child, "dot", nullptr, nullptr, argv, environ);
    if (spawned != 0) {
        return spawned == ENOENT ? DotRun::missing : DotRun::failed;
    }
    int status = 0;
    while (waitpid(child, &status, 0) < 0) {
        if (errno != EINTR) {
            return DotRun::failed;
        }
    }
    // A shell's "not found": posix_spawnp may start the child before exec fails.
    if (WIFEXITED(status) && WEXITSTATUS(status) == 127) {
        return DotRun::missing;
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? DotRun::rendered : DotRun::failed;
}
