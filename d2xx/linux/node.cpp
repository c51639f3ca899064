// Whether the tty just opened is the adapter's: a path from the environment
// or a stale link can lead anywhere, the operator's own terminal or another
// program's included.
#include "linux_adapter.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include <dirent.h>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace d2xx_linux {

namespace {

std::string device_number(dev_t device) {
    return std::to_string(major(device)) + ":" + std::to_string(minor(device));
}

// A process's controlling terminal, from the seventh field of its stat file
// (at path, below the folder dir), which stays the session's even with every
// standard descriptor redirected. Plain system calls: the scan below reads
// one of these per process, and stdio's buffer and status call per file
// cost more than the kernel's text.
std::optional<dev_t> controlling_terminal(int dir, const char* path) {
    const int fd = openat(dir, path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return std::nullopt;
    }
    char text[1024];
    const ssize_t n = read(fd, text, sizeof text - 1);
    close(fd);
    if (n <= 0) {
        return std::nullopt;
    }
    text[n] = '\0';
    // The program's name, in parentheses, may hold anything but ends at the
    // last ')'.
    const char* after = std::strrchr(text, ')');
    int terminal = 0;
    if (after == nullptr || std::sscanf(after + 1, " %*c %*d %*d %*d %d", &terminal) != 1 ||
        terminal == 0) {
        return std::nullopt;
    }
    const auto encoded = static_cast<unsigned>(terminal);
    return makedev((encoded >> 8) & 0xfff, (encoded & 0xff) | ((encoded >> 12) & 0xfff00));
}

constexpr long devpts_magic = 0x1cd1; // DEVPTS_SUPER_MAGIC

bool on_devpts(const struct statfs& fs) {
    return static_cast<long>(fs.f_type) == devpts_magic;
}

// Whether process pid, whose controlling terminal bears the number of ours,
// is shown by its own descriptors to hold that number in another instance of
// devpts (a container's): it has some open on such a terminal and none on
// ours (the node ours is, on devpts at ours_on). Unknown counts as no.
bool holds_another_instance(long pid, dev_t device, dev_t ours_on) {
    char folder[32];
    std::snprintf(folder, sizeof folder, "/proc/%ld/fd", pid);
    DIR* descriptors = opendir(folder);
    if (descriptors == nullptr) {
        return false;
    }
    bool another = false;
    bool ours = false;
    while (const dirent* entry = readdir(descriptors)) {
        if (entry->d_name[0] == '.') {
            continue;
        }
        const std::string path = std::string(folder) + "/" + entry->d_name;
        struct stat status {};
        struct statfs fs {};
        if (stat(path.c_str(), &status) != 0 || !S_ISCHR(status.st_mode) ||
            status.st_rdev != device) {
            continue;
        }
        if (status.st_dev == ours_on || statfs(path.c_str(), &fs) != 0 || !on_devpts(fs)) {
            ours = true; // or a node elsewhere that may stand for ours
            break;
        }
        another = true;
    }
    closedir(descriptors);
    return another && !ours;
}

// The first process other than this one that holds the terminal open as fd
// (its status opened) as its controlling terminal (a shell, an editor,
// another console's session), or 0. A pseudo-terminal's number is only
// unique within its instance of devpts, so one of another instance with the
// same number is passed over where the holder's descriptors show it.
long terminal_holder(int fd, const struct stat& opened) {
    const dev_t device = opened.st_rdev;
    struct statfs fs {};
    const bool instance_known = fstatfs(fd, &fs) == 0 && on_devpts(fs);
    DIR* processes = opendir("/proc");
    if (processes == nullptr) {
        return 0;
    }
    const int dir = dirfd(processes);
    const long self = static_cast<long>(getpid());
    long holder = 0;
    while (const dirent* entry = readdir(processes)) {
        char* end = nullptr;
        const long pid = std::strtol(entry->d_name, &end, 10);
        if (pid <= 0 || *end != '\0' || pid == self) {
            continue;
        }
        char path[32];
        std::snprintf(path, sizeof path, "%ld/stat", pid);
        if (std::optional<dev_t> held = controlling_terminal(dir, path);
            held && *held == device &&
            !(instance_known && holds_another_instance(pid, device, opened.st_dev))) {
            holder = pid;
            break;
        }
    }
    closedir(processes);
    return holder;
}

// The master side of a pseudo-terminal: /dev/ptmx makes a new one at every
// open, whose other side nobody has.
bool is_pty_master(int fd) {
    unsigned number = 0;
    return ioctl(fd, TIOCGPTN, &number) == 0;
}

} // namespace

bool is_own_terminal(int fd) {
    struct stat opened {};
    if (fstat(fd, &opened) != 0 || !S_ISCHR(opened.st_mode)) {
        return false;
    }
    const dev_t device = opened.st_rdev;
    // /dev/tty, /dev/console and /dev/tty0 stand for a terminal of the
    // session or the machine, whichever it is at the time.
    for (const dev_t standing_for : {makedev(5, 0), makedev(5, 1), makedev(4, 0)}) {
        if (device == standing_for) {
            return true;
        }
    }
    if (std::optional<dev_t> session = controlling_terminal(AT_FDCWD, "/proc/self/stat");
        session && *session == device) {
        return true;
    }
    for (int standard : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
        struct stat status {};
        if (fstat(standard, &status) == 0 && S_ISCHR(status.st_mode) && status.st_rdev == device) {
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
    // A device given by its path (--device) that sysfs does not list: a
    // terminal of its own, not another program's.
    if (port.sysfs_dir.empty()) {
        if (is_pty_master(fd)) {
            tell(Cause::not_a_terminal, node, "a pseudo-terminal's master side");
            return false;
        }
        struct stat opened {};
        if (fstat(fd, &opened) != 0) {
            return false;
        }
        if (const long holder = terminal_holder(fd, opened); holder != 0) {
            tell(Cause::session_terminal, node, std::to_string(holder));
            return false;
        }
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
