// JSON text for programs that read the console's output: one value at a
// time onto a stream, commas and nesting kept here. Strings take any bytes
// and come out valid JSON: quotes, backslashes and control bytes escaped, and
// a byte that is not part of valid UTF-8 written as \u00XX of that byte (its
// Latin-1 reading), never raw. Numbers are numbers; bytes such as addresses
// are upper-case hex strings.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

inline constexpr unsigned json_max_depth = 8;

struct Json {
    std::FILE* out;
    unsigned depth;
    bool has_items[json_max_depth]; // a comma goes before the next item
};

// Each value takes a key inside an object; null inside an array.
void json_open_object(Json& j, const char* key = nullptr);
void json_close_object(Json& j);
void json_open_array(Json& j, const char* key = nullptr);
void json_close_array(Json& j);
void json_string(Json& j, const char* key, const char* bytes, std::size_t n);
void json_string(Json& j, const char* key, const char* text);
void json_number(Json& j, const char* key, long long value);
void json_bool(Json& j, const char* key, bool value);
void json_null(Json& j, const char* key);
// n bytes as two upper-case hex digits each, one string.
void json_hex(Json& j, const char* key, const std::uint8_t* bytes, std::size_t n);
// A big-endian number of `digits` hex digits, one string: "0013A20040522BAA".
void json_hex_number(Json& j, const char* key, unsigned long long value, unsigned digits);
// Ends a top-level value with a line end and flushes the stream: one line
// per record, whole when a reader sees it.
void json_end_line(Json& j);
// The errno of the first line end whose flush failed, 0 while none did:
// by the end of the run the stream's error flag no longer says why.
int json_write_error();

// The escaped form of n bytes without the quotes, into out as snprintf does
// (at most room - 1 characters and a NUL); returns the characters it takes
// in full.
std::size_t json_escape(char* out, std::size_t room, const char* bytes, std::size_t n);
