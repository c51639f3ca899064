// Text that comes from the radio, the adapter or the operator, written so
// that it cannot steer the terminal: printable ASCII (0x20 to 0x7E) as
// itself, every other byte as \xNN (upper-case hexadecimal, always two
// digits). An ESC, a carriage return or a byte above 0x7E thus shows as four
// characters and is never sent to the screen raw.
//
// Two forms. The unambiguous one doubles the backslash as well, so that a
// typed "\x07" cannot pass for a BEL and the text reads back to its bytes:
// every note, echo, table and file of the operator's features and the back
// ends uses it. The core's fields (a device description, an AT command's
// two letters) keep the backslash as it is, as the console prints them.
#pragma once

#include <cstddef>
#include <cstdio>

// The core's form, of a NUL-terminated string up to its NUL.
void print_safe(std::FILE* out, const char* text);
// The core's form of exactly count bytes, NUL bytes included (as \x00).
void print_safe(std::FILE* out, const char* bytes, std::size_t count);
// The unambiguous form, of a NUL-terminated string or of count bytes.
void print_unambiguous(std::FILE* out, const char* text);
void print_unambiguous(std::FILE* out, const char* bytes, std::size_t count);
// What print_unambiguous writes, into out as snprintf does: at most room - 1
// characters and a NUL; returns the characters it takes in full.
std::size_t format_unambiguous(char* out, std::size_t room, const char* bytes, std::size_t count);
// The characters print_unambiguous writes for these count bytes.
std::size_t unambiguous_width(const char* bytes, std::size_t count);
