#include "file_kind.h"

#include <cstdio>
#include <cstring>

#include <sys/stat.h>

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
