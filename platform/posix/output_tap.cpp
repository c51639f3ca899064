// A custom stream takes stdout's place: fopencookie in glibc, funopen in the
// BSDs' and Apple's C libraries.
#include "platform.h"

#include <cerrno>
#include <cstdio>
#include <unistd.h>

namespace {

void (*tap)(const char* bytes, std::size_t size);

// What reached descriptor 1; -1 only when nothing did.
long write_tapped(const char* bytes, std::size_t size) {
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = write(STDOUT_FILENO, bytes + done, size - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            break;
        }
        done += static_cast<std::size_t>(n);
    }
    tap(bytes, done);
    return done == 0 && size != 0 ? -1 : static_cast<long>(done);
}

#if defined(__GLIBC__)
ssize_t cookie_write(void*, const char* bytes, size_t size) {
    return write_tapped(bytes, size);
}
std::FILE* open_tapped() {
    return fopencookie(nullptr, "w", {nullptr, cookie_write, nullptr, nullptr});
}
void replace_stdout(std::FILE* stream) {
    stdout = stream;
}
#elif defined(__APPLE__) || defined(__FreeBSD__) || defined(__NetBSD__) || defined(__OpenBSD__)
int funopen_write(void*, const char* bytes, int size) {
    return static_cast<int>(write_tapped(bytes, static_cast<std::size_t>(size)));
}
std::FILE* open_tapped() {
    return funopen(nullptr, nullptr, funopen_write, nullptr, nullptr);
}
void replace_stdout(std::FILE* stream) {
    stdout = stream;
}
#else
std::FILE* open_tapped() {
    errno = ENOSYS;
    return nullptr;
}
void replace_stdout(std::FILE*) {}
#endif

} // namespace

std::FILE* platform_tap_output(void (*shown)(const char* bytes, std::size_t size)) {
    if (tap != nullptr) {
        errno = EBUSY;
        return nullptr;
    }
    std::FILE* tapped = open_tapped();
    if (tapped == nullptr) {
        return nullptr;
    }
    tap = shown;
    std::fflush(stdout);
    setvbuf(tapped, nullptr, isatty(STDOUT_FILENO) ? _IOLBF : _IOFBF, BUFSIZ);
    std::FILE* untapped = stdout;
    replace_stdout(tapped);
    return untapped;
}
