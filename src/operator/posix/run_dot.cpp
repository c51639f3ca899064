/*
 * Runs dot as a child process with its standard output on a pipe, appends what it writes to
 * picture, then reaps it and turns its exit status into a DotRun. Bytes read before a failure stay
 * in picture.
 */
#include "run_dot.h"

#include <cerrno>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

DotRun run_dot(const char* format, const char* in, std::string& picture) {
    const std::string type = std::string("-T") + format;
    char* argv[] = {const_cast<char*>("dot"), const_cast<char*>(type.c_str()),
                    const_cast<char*>(in), nullptr};
    int out[2];
    if (pipe(out) != 0) {
        return DotRun::failed;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    pid_t child = 0;
    const int spawned = posix_spawnp(&child, "dot", &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    // The read below meets end of file only once every write end is closed, the parent's own
    // included.
    close(out[1]);
    if (spawned != 0) {
        close(out[0]);
        return spawned == ENOENT ? DotRun::missing : DotRun::failed;
    }
    char chunk[65536];
    // The pipe is drained before waitpid: a child blocked on a full pipe would never exit.
    for (ssize_t n; (n = read(out[0], chunk, sizeof chunk)) != 0;) {
        if (n > 0) {
            picture.append(chunk, static_cast<std::size_t>(n));
        } else if (errno != EINTR) {
            break;
        }
    }
    close(out[0]);
    int status = 0;
    while (waitpid(child, &status, 0) < 0) {
        if (errno != EINTR) {
            return DotRun::failed;
        }
    }
    // The child's exec failing shows as exit 127 where posix_spawnp cannot say.
    if (WIFEXITED(status) && WEXITSTATUS(status) == 127) {
        return DotRun::missing;
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? DotRun::rendered : DotRun::failed;
}
