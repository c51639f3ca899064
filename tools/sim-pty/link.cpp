#include "link.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <sys/stat.h>
#include <unistd.h>

namespace sim_pty {

namespace {

std::string pointed_at(const std::string& link) {
    char target[4096];
    const ssize_t n = readlink(link.c_str(), target, sizeof target);
    return n > 0 && static_cast<std::size_t>(n) < sizeof target
               ? std::string(target, static_cast<std::size_t>(n))
               : std::string();
}

} // namespace

bool make_link(const std::string& link, const std::string& target, std::string& why) {
    struct stat there {};
    if (lstat(link.c_str(), &there) == 0 && !S_ISLNK(there.st_mode)) {
        why = "is there and is no symbolic link; left alone";
        return false;
    }
    // symlink() never follows nor replaces what is there: a name planted
    // beside the link is not used, another one is tried.
    for (int attempt = 0; attempt < 16; ++attempt) {
        char suffix[48];
        std::snprintf(suffix, sizeof suffix, ".new-%ld-%d", static_cast<long>(getpid()), attempt);
        const std::string fresh = link + suffix;
        if (symlink(target.c_str(), fresh.c_str()) != 0) {
            if (errno == EEXIST) {
                continue;
            }
            why = std::string("cannot make the link: ") + std::strerror(errno);
            return false;
        }
        if (rename(fresh.c_str(), link.c_str()) != 0) {
            why = std::string("cannot make the link: ") + std::strerror(errno);
            unlink(fresh.c_str());
            return false;
        }
        return true;
    }
    why = "cannot make the link: every name beside it is taken";
    return false;
}

void remove_link(const std::string& link, const std::string& target) {
    if (pointed_at(link) == target) {
        unlink(link.c_str());
    }
}

} // namespace sim_pty
