/*
 * Moves the real standard output to a new stream for the caller and points descriptor 1 at
 * /dev/null, flushing first so that text already buffered still reaches the old destination.
 */
#include "json_stream.h"

#include <fcntl.h>
#include <unistd.h>

std::FILE* json_stream_take() {
    std::fflush(stdout);
    const int kept = dup(STDOUT_FILENO);
    if (kept < 0) {
        return nullptr;
    }
    fcntl(kept, F_SETFD, FD_CLOEXEC);
    const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (null < 0 || dup2(null, STDOUT_FILENO) < 0) {
        close(kept);
        if (null >= 0) {
            close(null);
        }
        return nullptr;
    }
    close(null);
    std::FILE* out = fdopen(kept, "w");
    if (out == nullptr) {
        close(kept);
    }
    return out;
}
