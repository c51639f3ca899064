// Text that comes from the radio or the adapter, written so that it cannot
// steer the operator's terminal: printable ASCII (0x20 to 0x7E) as itself,
// every other byte as \xNN (upper-case hexadecimal, always two digits). An
// ESC, a carriage return or a byte above 0x7E thus shows as four characters
// and is never sent to the screen raw.
#pragma once

#include <cstddef>
#include <cstdio>

// The bytes of a NUL-terminated string, up to its NUL.
void print_safe(std::FILE* out, const char* text);
// Exactly count bytes, NUL bytes included (as \x00).
void print_safe(std::FILE* out, const char* bytes, std::size_t count);
// As print_safe, and the backslash itself as \\, so that what was written
// reads back to these bytes without ambiguity: for files, where the screen's
// form is not prescribed.
void print_unambiguous(std::FILE* out, const char* bytes, std::size_t count);
// What print_safe writes, into out as snprintf does: at most room - 1
// characters and a NUL; returns the characters it takes in full.
std::size_t format_safe(char* out, std::size_t room, const char* bytes, std::size_t count);
// The characters print_safe writes for these count bytes.
std::size_t safe_width(const char* bytes, std::size_t count);
