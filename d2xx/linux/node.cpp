// Whether the tty just opened is the adapter's: a path from the environment
// or a stale link can lead anywhere, the operator's own terminal included.
#include "linux_adapter.h"

#include <cstdio>

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace d2xx_linux {

namespace {

std::string device_number(dev_t device) {
    return std::to_string(major(device)) + ":" + std::to_string(minor(device));
}

} // namespace

bool is_own_terminal(int fd) {
    struct stat opened {};
    if (fstat(fd, &opened) != 0 || !S_ISCHR(opened.st_mode)) {
        return false;
    }
    for (int standard : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
        struct stat status {};
        if (fstat(standard, &status) == 0 && S_ISCHR(status.st_mode) &&
            status.st_rdev == opened.st_rdev) {
            return true;
        }
    }
    return false;
}

bool is_adapter_node(int fd, const Port& port, const std::string& node) {
    if (is_own_terminal(fd)) {
        tell(Cause::own_terminal, node);
        return false;
    }
    // A device given by its path (--device) that sysfs does not list.
    if (port.sysfs_dir.empty()) {
        return true;
    }
    const std::optional<std::string> named =
        read_attribute(port.sysfs_dir + "/tty/" + port.tty + "/dev");
    unsigned major_number = 0;
    unsigned minor_number = 0;
    char end = 0;
    if (!named || std::sscanf(named->c_str(), "%u:%u%c", &major_number, &minor_number, &end) != 2) {
        tell(Cause::not_the_adapter, node, "sysfs gives no device number for " + port.tty);
        return false;
    }
    struct stat opened {};
    if (fstat(fd, &opened) != 0 || !S_ISCHR(opened.st_mode) ||
        opened.st_rdev != makedev(major_number, minor_number)) {
        tell(Cause::not_the_adapter, node,
             "it is device " + device_number(opened.st_rdev) + ", sysfs names " + *named);
        return false;
    }
    return true;
}

} // namespace d2xx_linux
