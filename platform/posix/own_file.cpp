// Opening a file the program writes itself: no link followed. A file of its
// own, so that a stand-in for platform_open_regular can be linked beside it.
#include "file_kind.h"
#include "platform.h"

#include <fcntl.h>

std::FILE* platform_open_own(const char* path, const char** why) {
    return open_regular_file(path, O_NOFOLLOW, why);
}
