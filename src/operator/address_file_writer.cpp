#include "address_file_writer.h"

#include "operator_notes.h"
#include "safe_text.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace {

// Copies the file at from to to, if from exists; false when it exists and
// cannot be copied.
bool keep_copy(const char* from, const char* to) {
    std::FILE* in = std::fopen(from, "rb");
    if (in == nullptr) {
        return errno == ENOENT;
    }
    std::FILE* out = std::fopen(to, "wb");
    bool ok = out != nullptr;
    char block[4096];
    while (ok) {
        const std::size_t n = std::fread(block, 1, sizeof block, in);
        if (n == 0) {
            ok = std::ferror(in) == 0;
            break;
        }
        ok = std::fwrite(block, 1, n, out) == n;
    }
    std::fclose(in);
    if (out != nullptr) {
        ok = std::fclose(out) == 0 && ok;
    }
    return ok;
}

bool replace(const char* temp, const char* path) {
    if (std::rename(temp, path) == 0) {
        return true;
    }
    // Windows will not rename onto an existing file.
    if (errno != EEXIST && errno != EACCES) {
        return false;
    }
    return std::remove(path) == 0 && std::rename(temp, path) == 0;
}

void write_records(std::FILE* file, const NodeRecord* nodes, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        for (std::uint8_t byte : nodes[i].address64) {
            std::fprintf(file, "%02X", byte);
        }
        std::fprintf(file, "%02X%02X\n", nodes[i].address16[0], nodes[i].address16[1]);
    }
    // The reader stops after the third record; before it, text would be read
    // as digits.
    if (count == max_picks) {
        std::fputs("\nWritten by xbee-console --discover --write-config, read as #2 to #4:\n",
                   file);
        for (std::size_t i = 0; i < count; ++i) {
            std::fprintf(file, "  #%zu  ", i + 2);
            print_safe(file, reinterpret_cast<const char*>(nodes[i].ni), nodes[i].ni_length);
            std::fputc('\n', file);
        }
    }
}

// Records the failure with the errno of the moment, then drops the temporary file.
bool failed(WriteFailure& why, const char* what, const char* temp) {
    why = {what, errno};
    if (temp != nullptr) {
        std::remove(temp);
    }
    return false;
}

} // namespace

bool write_address_file(const char* path, const NodeRecord* nodes, std::size_t count,
                        WriteFailure& why) {
    char temp[4096];
    char backup[4096];
    if (std::snprintf(temp, sizeof temp, "%s.new", path) >= static_cast<int>(sizeof temp) ||
        std::snprintf(backup, sizeof backup, "%s~", path) >= static_cast<int>(sizeof backup)) {
        errno = ENAMETOOLONG;
        return failed(why, "the name is too long", nullptr);
    }
    errno = 0;
    std::FILE* file = std::fopen(temp, "w");
    if (file == nullptr) {
        return failed(why, "cannot create a temporary file beside it", nullptr);
    }
    write_records(file, nodes, count < max_picks ? count : max_picks);
    const bool written = std::ferror(file) == 0;
    if (std::fclose(file) != 0 || !written) {
        return failed(why, "writing the temporary file failed", temp);
    }
    errno = 0;
    if (!keep_copy(path, backup)) {
        return failed(why, "cannot keep the previous file as its ~ copy", temp);
    }
    errno = 0;
    if (!replace(temp, path)) {
        return failed(why, "cannot rename the temporary file onto it", temp);
    }
    return true;
}

void print_write_failure(const char* path, const WriteFailure& why) {
    std::fprintf(stderr, "%s: cannot write '%s': %s%s%s\n", program_name().c_str(), path, why.what,
                 why.error != 0 ? ": " : "", why.error != 0 ? std::strerror(why.error) : "");
}
