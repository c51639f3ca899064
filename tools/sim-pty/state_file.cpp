#include "state_file.h"

#include "platform.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace sim_pty {

bool lock_state(const std::string& path, std::string& why) {
    // The state file itself is replaced at each save, and a lock on it would
    // go with the old file; the lock file stays.
    const std::string lock = path + ".lock";
    const int fd = open(lock.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
    struct stat status {};
    if (fd < 0 || fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        why = lock + ": " +
              (fd < 0 && errno == ELOOP ? "a symbolic link"
               : fd < 0                 ? std::strerror(errno)
                                        : "not a regular file");
        if (fd >= 0) {
            close(fd);
        }
        return false;
    }
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        why = errno == EWOULDBLOCK ? "another xbee-sim-pty uses it (" + lock + " is locked)"
                                   : lock + ": " + std::strerror(errno);
        close(fd);
        return false;
    }
    return true; // held until the program ends
}

bool load_state(const std::string& path, xbee_sim::SavedSettings& saved, std::string& why,
                const std::vector<xbee_sim::NodeIdentity>& radios) {
    const char* refused = nullptr;
    std::FILE* file = platform_open_own(path.c_str(), &refused);
    if (file == nullptr) {
        if (errno == ENOENT && std::strcmp(refused, std::strerror(ENOENT)) == 0) {
            saved.clear();
            return true;
        }
        why = refused;
        return false;
    }
    std::string text;
    char chunk[4096];
    for (std::size_t n;
         text.size() <= state_bound && (n = std::fread(chunk, 1, sizeof chunk, file)) > 0;) {
        text.append(chunk, n);
    }
    const bool failed = std::ferror(file) != 0;
    const int read_error = errno;
    std::fclose(file);
    if (failed) {
        why = std::strerror(read_error);
        return false;
    }
    if (text.size() > state_bound) {
        why = "larger than " + std::to_string(state_bound / 1024) + " KiB: not a state file";
        return false;
    }
    return xbee_sim::parse_saved(text, saved, why, radios);
}

bool save_state(const std::string& path, const xbee_sim::SavedSettings& saved, std::string& why,
                const std::vector<xbee_sim::NodeIdentity>& radios) {
    const std::string text = xbee_sim::format_saved(saved, radios);
    const char* failed = nullptr;
    if (!platform_replace_file(path.c_str(), text.data(), text.size(), nullptr, false, &failed)) {
        why = failed;
        return false;
    }
    return true;
}

} // namespace sim_pty
