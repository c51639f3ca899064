// Opening a data file that must be a regular one.
#include "platform.h"

#include <cerrno>
#include <cstring>

#include <io.h>
#include <windows.h>

namespace {

std::FILE* open_regular(const char* path, bool follow, const char** why) {
    const DWORD attributes = GetFileAttributesA(path);
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        *why = "a directory";
        return nullptr;
    }
    if (!follow && attributes != INVALID_FILE_ATTRIBUTES &&
        (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
        *why = "a symbolic link";
        return nullptr;
    }
    std::FILE* file = std::fopen(path, "r");
    if (file == nullptr) {
        *why = std::strerror(errno);
        return nullptr;
    }
    // A device name (NUL, COM1, CON) opens as well; only a disk file is data.
    const HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file)));
    if (GetFileType(handle) != FILE_TYPE_DISK) {
        std::fclose(file);
        *why = "a device";
        return nullptr;
    }
    return file;
}

} // namespace

std::FILE* platform_open_regular(const char* path, const char** why) {
    return open_regular(path, true, why);
}

std::FILE* platform_open_own(const char* path, const char** why) {
    return open_regular(path, false, why);
}
