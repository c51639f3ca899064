// Reading a sysfs attribute: a small regular file. A link to /dev/zero or a
// FIFO put in its place must neither grow a buffer without end nor block.
#include "linux_adapter.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace d2xx_linux {

namespace {
// sysfs hands out at most a page per attribute.
constexpr std::size_t attribute_bound = 4096;
} // namespace

std::optional<std::string> read_attribute(const std::string& path) {
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        return std::nullopt;
    }
    struct stat status {};
    if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        close(fd);
        return std::nullopt;
    }
    char buffer[attribute_bound];
    std::size_t got = 0;
    while (got < sizeof buffer) {
        const ssize_t n = read(fd, buffer + got, sizeof buffer - got);
        if (n <= 0) {
            break;
        }
        got += static_cast<std::size_t>(n);
    }
    close(fd);
    std::string text(buffer, got);
    return text.substr(0, text.find('\n'));
}

} // namespace d2xx_linux
