// Replacing a file whole: a new file beside it, flushed, moved over it.
#include "platform.h"

#include <cstdio>
#include <cstring>

#include <windows.h>

namespace {

constexpr int name_attempts = 16;

char temporary[MAX_PATH + 32];
char second_name[MAX_PATH + 32];
char reason[MAX_PATH + 128];

const char* failed(const char* what) {
    char words[128] = "";
    FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                   GetLastError(), 0, words, sizeof words, nullptr);
    for (char* end = words + std::strlen(words);
         end > words && (end[-1] == '\n' || end[-1] == '\r');) {
        *--end = '\0';
    }
    std::snprintf(reason, sizeof reason, "%s: %s", what, words);
    return reason;
}

bool unique_name(char (&name)[MAX_PATH + 32], const char* base, int attempt) {
    const unsigned mixed = GetCurrentProcessId() * 2654435761u ^ GetTickCount() ^
                           static_cast<unsigned>(attempt) * 40503u;
    const int n = std::snprintf(name, sizeof name, "%s.%08x.tmp", base, mixed);
    return n > 0 && static_cast<std::size_t>(n) < sizeof name;
}

// Refuses name when it exists as a directory or a link (a reparse point).
bool regular_or_absent(const char* name, bool& exists, const char** why) {
    const DWORD attributes = GetFileAttributesA(name);
    exists = attributes != INVALID_FILE_ATTRIBUTES;
    if (!exists) {
        return true;
    }
    const char* kind = (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 ? "a symbolic link"
                       : (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0   ? "a directory"
                                                                        : nullptr;
    if (kind != nullptr) {
        std::snprintf(reason, sizeof reason, "%s is %s", name, kind);
        *why = reason;
        return false;
    }
    return true;
}

} // namespace

bool platform_replace_file(const char* path, const char* bytes, std::size_t size,
                           const char* backup, bool, const char** why) {
    bool exists = false;
    bool backup_exists = false;
    if (!regular_or_absent(path, exists, why) ||
        (backup != nullptr && !regular_or_absent(backup, backup_exists, why))) {
        return false;
    }
    HANDLE file = INVALID_HANDLE_VALUE;
    for (int attempt = 0; attempt < name_attempts && file == INVALID_HANDLE_VALUE; ++attempt) {
        if (!unique_name(temporary, path, attempt)) {
            SetLastError(ERROR_FILENAME_EXCED_RANGE);
            break;
        }
        // CREATE_NEW: an existing name, a link included, is never opened.
        file = CreateFileA(temporary, GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                           nullptr);
        if (file == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_EXISTS) {
            break;
        }
    }
    if (file == INVALID_HANDLE_VALUE) {
        *why = failed("cannot create a temporary file beside it");
        return false;
    }
    bool ok = true;
    while (ok && size > 0) {
        DWORD written = 0;
        const DWORD chunk = size > 1u << 20 ? 1u << 20 : static_cast<DWORD>(size);
        ok = WriteFile(file, bytes, chunk, &written, nullptr) != 0 && written > 0;
        bytes += written;
        size -= written;
    }
    ok = ok && FlushFileBuffers(file) != 0;
    if (!ok) {
        *why = failed("writing");
    }
    CloseHandle(file);
    if (ok && exists && backup != nullptr) {
        // A second name for the old file, moved over backup.
        ok = false;
        for (int attempt = 0; attempt < name_attempts && !ok; ++attempt) {
            ok = unique_name(second_name, backup, attempt) &&
                 CreateHardLinkA(second_name, path, nullptr) != 0;
        }
        ok = ok && MoveFileExA(second_name, backup, MOVEFILE_REPLACE_EXISTING) != 0;
        if (!ok) {
            *why = failed(backup);
            DeleteFileA(second_name);
        }
    }
    if (ok &&
        MoveFileExA(temporary, path, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) == 0) {
        *why = failed("renaming it into place");
        ok = false;
    }
    if (!ok) {
        DeleteFileA(temporary);
    }
    return ok;
}
