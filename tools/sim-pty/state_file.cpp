#include "state_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

namespace sim_pty {

bool load_state(const std::string& path, xbee_sim::SavedSettings& saved, std::string& why,
                const std::vector<xbee_sim::NodeIdentity>& radios) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT) {
            saved.clear();
            return true;
        }
        why = std::strerror(errno);
        return false;
    }
    std::string text;
    char chunk[4096];
    ssize_t n = 0;
    while ((n = read(fd, chunk, sizeof chunk)) > 0) {
        text.append(chunk, static_cast<std::size_t>(n));
    }
    const int read_error = errno;
    close(fd);
    if (n < 0) {
        why = std::strerror(read_error);
        return false;
    }
    return xbee_sim::parse_saved(text, saved, why, radios);
}

bool save_state(const std::string& path, const xbee_sim::SavedSettings& saved, std::string& why,
                const std::vector<xbee_sim::NodeIdentity>& radios) {
    const std::string temporary = path + ".tmp";
    const std::string text = xbee_sim::format_saved(saved, radios);
    const int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        why = temporary + ": " + std::strerror(errno);
        return false;
    }
    std::size_t done = 0;
    bool ok = true;
    while (ok && done < text.size()) {
        const ssize_t n = write(fd, text.data() + done, text.size() - done);
        ok = n > 0;
        done += ok ? static_cast<std::size_t>(n) : 0;
    }
    ok = ok && fsync(fd) == 0;
    const int error = errno;
    ok = close(fd) == 0 && ok;
    if (!ok || rename(temporary.c_str(), path.c_str()) != 0) {
        why = temporary + ": " + std::strerror(ok ? errno : error);
        unlink(temporary.c_str());
        return false;
    }
    return true;
}

} // namespace sim_pty
