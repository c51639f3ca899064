// Opening a private file for appending.
#include "platform.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

std::FILE* platform_open_append_private(const char* path, const char** why) {
    const DWORD attributes = GetFileAttributesA(path);
    if (attributes != INVALID_FILE_ATTRIBUTES) {
        if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
            *why = "a symbolic link";
            return nullptr;
        }
        if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
            *why = "a directory";
            return nullptr;
        }
    }
    // The file takes the folder's permissions, private in the user's profile.
    const HANDLE handle =
        CreateFileA(path, FILE_APPEND_DATA, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                    FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        *why = "cannot be opened";
        return nullptr;
    }
    if (GetFileType(handle) != FILE_TYPE_DISK) {
        CloseHandle(handle);
        *why = "a device";
        return nullptr;
    }
    BY_HANDLE_FILE_INFORMATION information{};
    if (GetFileInformationByHandle(handle, &information) != 0 && information.nNumberOfLinks > 1) {
        CloseHandle(handle);
        *why = "a file with more than one name (a hard link)";
        return nullptr;
    }
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_APPEND | _O_BINARY);
    std::FILE* file = fd < 0 ? nullptr : _fdopen(fd, "ab");
    if (file == nullptr) {
        if (fd < 0) {
            CloseHandle(handle);
        } else {
            _close(fd);
        }
        *why = "cannot be opened";
    }
    return file;
}
