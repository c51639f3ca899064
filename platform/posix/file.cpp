// Opening a data file that must be a regular one.
#include "file_kind.h"
#include "platform.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::FILE* open_regular(const char* path, int flags, const char** why) {
    // O_NONBLOCK: opening a FIFO with no writer would wait for one.
    const int fd = open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | flags);
    if (fd < 0) {
        // A socket cannot be opened at all, nor a link with O_NOFOLLOW; name
        // the kind there too.
        const int error = errno;
        struct stat status {};
        const int found = (flags & O_NOFOLLOW) != 0 ? lstat(path, &status) : stat(path, &status);
        *why = found == 0 && !S_ISREG(status.st_mode) ? kind_refused(status.st_mode)
                                                      : std::strerror(error);
        return nullptr;
    }
    struct stat status {};
    if (fstat(fd, &status) != 0) {
        *why = std::strerror(errno);
        close(fd);
        return nullptr;
    }
    if (!S_ISREG(status.st_mode)) {
        *why = kind_refused(status.st_mode);
        close(fd);
        return nullptr;
    }
    // A regular file never blocks; the flag only mattered for the open.
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    std::FILE* file = fdopen(fd, "r");
    if (file == nullptr) {
        *why = std::strerror(errno);
        close(fd);
    }
    return file;
}

} // namespace

std::FILE* platform_open_regular(const char* path, const char** why) {
    return open_regular(path, 0, why);
}

std::FILE* platform_open_own(const char* path, const char** why) {
    return open_regular(path, O_NOFOLLOW, why);
}
