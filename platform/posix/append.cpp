// Opening a private file for appending.
#include "file_kind.h"
#include "platform.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

std::FILE* platform_open_append_private(const char* path, const char** why) {
    // O_NONBLOCK: a FIFO with no reader would block the open (and fails it
    // at once with it); the file is then refused by its kind.
    const int fd = open(
        path, O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0600);
    if (fd < 0) {
        const int error = errno;
        struct stat status {};
        *why = lstat(path, &status) == 0 && !S_ISREG(status.st_mode) ? kind_refused(status.st_mode)
                                                                     : std::strerror(error);
        return nullptr;
    }
    struct stat status {};
    const char* refused = nullptr;
    if (fstat(fd, &status) != 0) {
        refused = std::strerror(errno);
    } else if (!S_ISREG(status.st_mode)) {
        refused = kind_refused(status.st_mode);
    } else if (status.st_uid != geteuid()) {
        refused = "a file of another user";
    } else if (status.st_nlink > 1) {
        // Another name may sit anywhere on the file system, as a symbolic
        // link may point anywhere.
        refused = "a file with more than one name (a hard link)";
    } else if ((status.st_mode & 077) != 0) {
        // Left as the operator set it: a private log is their call to make.
        static char open_to_others[80];
        std::snprintf(open_to_others, sizeof open_to_others,
                      "open to other users (mode %04o); chmod 600 it to log there",
                      static_cast<unsigned>(status.st_mode & 07777));
        refused = open_to_others;
    }
    if (refused != nullptr) {
        *why = refused;
        close(fd);
        return nullptr;
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    std::FILE* file = fdopen(fd, "a");
    if (file == nullptr) {
        *why = std::strerror(errno);
        close(fd);
    }
    return file;
}
