// Opening a data file that must be a regular one.
#include "file_kind.h"
#include "platform.h"

std::FILE* platform_open_regular(const char* path, const char** why) {
    return open_regular_file(path, 0, why);
}
