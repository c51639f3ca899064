#include "safe_text.h"

namespace {

bool shown_as_is(unsigned char byte) {
    return byte >= 0x20 && byte <= 0x7E;
}

void put_safe(std::FILE* out, unsigned char byte, bool backslash_escaped = false) {
    if (backslash_escaped && byte == '\\') {
        std::fputs("\\\\", out);
    } else if (shown_as_is(byte)) {
        std::fputc(byte, out);
    } else {
        std::fprintf(out, "\\x%02X", byte);
    }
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

void print_unambiguous(std::FILE* out, const char* bytes, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        put_safe(out, static_cast<unsigned char>(bytes[i]), true);
    }
}

std::size_t safe_width(const char* bytes, std::size_t count) {
    std::size_t width = 0;
    for (std::size_t i = 0; i < count; ++i) {
        width += shown_as_is(static_cast<unsigned char>(bytes[i])) ? 1 : 4;
    }
    return width;
}
