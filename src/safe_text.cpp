#include "safe_text.h"

#include <cstdio>

namespace {

bool shown_as_is(unsigned char byte) {
    return byte >= 0x20 && byte <= 0x7E;
}

// The characters byte is shown as, NUL-terminated; their count.
std::size_t render(unsigned char byte, bool backslash_escaped, char (&shown)[5]) {
    if (backslash_escaped && byte == '\\') {
        return static_cast<std::size_t>(std::snprintf(shown, sizeof shown, "\\\\"));
    }
    if (shown_as_is(byte)) {
        return static_cast<std::size_t>(std::snprintf(shown, sizeof shown, "%c", byte));
    }
    return static_cast<std::size_t>(std::snprintf(shown, sizeof shown, "\\x%02X", byte));
}

void put_safe(std::FILE* out, unsigned char byte, bool backslash_escaped = false) {
    char shown[5];
    render(byte, backslash_escaped, shown);
    std::fputs(shown, out);
}

} // namespace

void print_safe(std::FILE* out, const char* text) {
    for (; *text != '\0'; ++text) {
        put_safe(out, static_cast<unsigned char>(*text));
    }
}

void print_safe(std::FILE* out, const char* bytes, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        put_safe(out, static_cast<unsigned char>(bytes[i]));
    }
}

void print_unambiguous(std::FILE* out, const char* text) {
    for (; *text != '\0'; ++text) {
        put_safe(out, static_cast<unsigned char>(*text), true);
    }
}

void print_unambiguous(std::FILE* out, const char* bytes, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        put_safe(out, static_cast<unsigned char>(bytes[i]), true);
    }
}

std::size_t format_unambiguous(char* out, std::size_t room, const char* bytes, std::size_t count) {
    std::size_t taken = 0;
    for (std::size_t i = 0; i < count; ++i) {
        char shown[5];
        const std::size_t n = render(static_cast<unsigned char>(bytes[i]), true, shown);
        for (std::size_t k = 0; k < n; ++k, ++taken) {
            if (taken + 1 < room) {
                out[taken] = shown[k];
            }
        }
    }
    if (room > 0) {
        out[taken < room ? taken : room - 1] = '\0';
    }
    return taken;
}

std::size_t unambiguous_width(const char* bytes, std::size_t count) {
    std::size_t width = 0;
    for (std::size_t i = 0; i < count; ++i) {
        char shown[5];
        width += render(static_cast<unsigned char>(bytes[i]), true, shown);
    }
    return width;
}
