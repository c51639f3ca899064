#include "file_kind.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

struct Kind {
    mode_t type;
    const char* name;
};
constexpr Kind kinds[] = {
    {S_IFDIR, "a directory"}, {S_IFCHR, "a device"},  {S_IFBLK, "a device"},
    {S_IFIFO, "a FIFO"},      {S_IFSOCK, "a socket"}, {S_IFLNK, "a symbolic link"},
};

char reason[256];

} // namespace

const char* kind_refused(mode_t mode) {
    for (const Kind& kind : kinds) {
        if ((mode & S_IFMT) == kind.type) {
            return kind.name;
        }
    }
    return "not a regular file";
}

const char* failed_step(const char* what, int error) {
    std::snprintf(reason, sizeof reason, "%s: %s", what, std::strerror(error));
    return reason;
}

std::FILE* open_regular_file(const char* path, int flags, const char** why) {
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
