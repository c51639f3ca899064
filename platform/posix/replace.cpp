// Replacing a file whole: a new file beside it, synced, renamed over it.
#include "file_kind.h"
#include "platform.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int name_attempts = 16;

char temporary[4096];
char second_name[4096];
char reason[4200];
// Set when the fallback moved path itself away to backup.
bool path_moved;

// Fills name with base, a dot and random hex digits; false when it does not fit.
bool unique_name(char (&name)[4096], const char* base) {
    unsigned int random = 0;
    if (getrandom(&random, sizeof random, GRND_NONBLOCK) != sizeof random) {
        random = static_cast<unsigned>(getpid()) * 2654435761u ^ static_cast<unsigned>(clock());
    }
    const int n = std::snprintf(name, sizeof name, "%s.%08x.tmp", base, random);
    return n > 0 && static_cast<std::size_t>(n) < sizeof name;
}

// Creates temporary beside path, exclusively: an existing name, a planted
// link included, is never opened.
int create_temporary(const char* path, mode_t mode) {
    for (int attempt = 0; attempt < name_attempts; ++attempt) {
        if (!unique_name(temporary, path)) {
            errno = ENAMETOOLONG;
            return -1;
        }
        const int fd =
            open(temporary, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, mode);
        if (fd >= 0 || errno != EEXIST) {
            return fd;
        }
    }
    return -1;
}

bool write_all(int fd, const char* bytes, std::size_t size) {
    while (size > 0) {
        const ssize_t n = write(fd, bytes, size);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            if (n == 0) {
                errno = EIO;
            }
            return false;
        }
        bytes += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

// The folder's entry of the rename reaches the disk too.
void sync_folder(const char* path) {
    char folder[4096];
    std::snprintf(folder, sizeof folder, "%s", path);
    char* slash = std::strrchr(folder, '/');
    if (slash == nullptr) {
        std::snprintf(folder, sizeof folder, ".");
    } else {
        slash[slash == folder ? 1 : 0] = '\0';
    }
    const int fd = open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        fsync(fd);
        close(fd);
    }
}

// Refuses name when it exists as anything but a regular file; *exists tells
// whether it does.
bool regular_or_absent(const char* name, struct stat& status, bool& exists, const char** why) {
    exists = lstat(name, &status) == 0;
    if (!exists && errno != ENOENT) {
        *why = failed_step(name, errno);
        return false;
    }
    if (exists && !S_ISREG(status.st_mode)) {
        std::snprintf(reason, sizeof reason, "%s is %s", name, kind_refused(status.st_mode));
        *why = reason;
        return false;
    }
    return true;
}

// The previous path becomes backup: a second name made under a fresh one,
// then renamed over backup, so that nothing named backup is ever opened.
// Where the file system has no hard links, path itself is renamed.
bool keep_backup(const char* path, const char* backup, const char** why) {
    for (int attempt = 0; attempt < name_attempts; ++attempt) {
        if (!unique_name(second_name, backup)) {
            *why = failed_step("the backup's name", ENAMETOOLONG);
            return false;
        }
        if (link(path, second_name) == 0) {
            if (rename(second_name, backup) == 0) {
                // Where backup was this very file already (a rival writer
                // made it so), the rename leaves both names.
                unlink(second_name);
                return true;
            }
            const int error = errno;
            unlink(second_name);
            *why = failed_step(backup, error);
            return false;
        }
        if (errno == EPERM || errno == EOPNOTSUPP || errno == EMLINK || errno == EXDEV) {
            if (rename(path, backup) == 0) {
                path_moved = true;
                return true;
            }
            break;
        }
        // ENOENT: a rival replaced path between the name's lookup and the
        // link, and the file found is gone; the next attempt takes its
        // successor.
        if (errno != EEXIST && errno != ENOENT) {
            break;
        }
    }
    *why = failed_step(backup, errno);
    return false;
}

} // namespace

bool platform_replace_file(const char* path, const char* bytes, std::size_t size,
                           const char* backup, bool private_file, const char** why) {
    struct stat target {};
    struct stat old_backup {};
    bool exists = false;
    bool backup_exists = false;
    if (!regular_or_absent(path, target, exists, why) ||
        (backup != nullptr && !regular_or_absent(backup, old_backup, backup_exists, why))) {
        return false;
    }
    path_moved = false;
    const mode_t mode = exists ? target.st_mode & 07777 : private_file ? 0600 : 0666;
    const int fd = create_temporary(path, mode);
    if (fd < 0) {
        *why = failed_step("cannot create a temporary file beside it", errno);
        return false;
    }
    bool ok = true;
    const char* step = "writing";
    if (exists) {
        // The umask narrowed the mode at the creation; the old one comes back.
        // Only root can give the file back to its owner.
        ok = fchmod(fd, mode) == 0;
        step = "setting its mode";
        if (ok && target.st_uid != geteuid()) {
            (void)!fchown(fd, target.st_uid, target.st_gid);
        }
    }
    if (ok) {
        ok = write_all(fd, bytes, size);
        step = "writing";
    }
    if (ok) {
        ok = fsync(fd) == 0;
        step = "syncing";
    }
    const int error = errno;
    if (close(fd) != 0 && ok) {
        ok = false;
        step = "closing";
    } else {
        errno = error;
    }
    if (!ok) {
        *why = failed_step(step, errno);
        unlink(temporary);
        return false;
    }
    if (exists && backup != nullptr && !keep_backup(path, backup, why)) {
        unlink(temporary);
        return false;
    }
    if (rename(temporary, path) != 0) {
        *why = failed_step("renaming it into place", errno);
        unlink(temporary);
        if (path_moved) {
            rename(backup, path);
        }
        return false;
    }
    sync_folder(path);
    return true;
}
