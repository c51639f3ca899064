/*
 * Writes JSON piece by piece straight to a stream. Every value goes through one step that puts the
 * comma and the key, using a flag per nesting level to know whether something came before; opening
 * and closing brackets move that level. Strings, keys included, go through one escaping routine,
 * which serves both the stream and a caller's buffer. Callers must pair each open with its close
 * and finish a top-level value with the line end, where the stream is flushed and the first
 * failure is kept.
 */
#include "json_out.h"

#include <array>
#include <cerrno>
#include <cstring>

namespace {

int first_write_error;

// The length of the valid UTF-8 sequence at bytes (n left), 0 when the byte
// there starts none: no overlong forms, no surrogates, nothing past U+10FFFF.
std::size_t utf8_length(const unsigned char* bytes, std::size_t n) {
    const unsigned char b = bytes[0];
    std::size_t length = 0;
    unsigned char low = 0x80, high = 0xBF; // the second byte's range
    // C0 and C1 are left out because they could only start overlong forms.
    if (b >= 0xC2 && b <= 0xDF) {
        length = 2;
    } else if (b >= 0xE0 && b <= 0xEF) {
        length = 3;
        // The second byte's range shuts out the rest: below A0 after E0 is overlong, above 9F
        // after ED is a surrogate. In the same way 90 after F0 starts at U+10000 and 8F after F4
        // ends at U+10FFFF.
        low = b == 0xE0 ? 0xA0 : 0x80;
        high = b == 0xED ? 0x9F : 0xBF;
    } else if (b >= 0xF0 && b <= 0xF4) {
        length = 4;
        low = b == 0xF0 ? 0x90 : 0x80;
        high = b == 0xF4 ? 0x8F : 0xBF;
    } else {
        return 0;
    }
    // The length is compared first, so bytes[1] is not read when the text ends early.
    if (n < length || bytes[1] < low || bytes[1] > high) {
        return 0;
    }
    for (std::size_t i = 2; i < length; ++i) {
        if (bytes[i] < 0x80 || bytes[i] > 0xBF) {
            return 0;
        }
    }
    return length;
}

struct ShortEscape {
    char byte, letter;
};
constexpr std::array<ShortEscape, 7> short_escapes = {{
    {'"', '"'},
    {'\\', '\\'},
    {'\b', 'b'},
    {'\f', 'f'},
    {'\n', 'n'},
    {'\r', 'r'},
    {'\t', 't'},
}};

// Appends text to out while room lasts and counts it in full; with a
// stream, a full buffer is written out and used again.
struct Sink {
    char* out;
    std::size_t room, used;
    std::FILE* stream;

    void put(const char* text, std::size_t n) {
        // Flushes before the piece would fill the buffer: with room 256 and 254 used, 2 more bytes
        // cause a flush. Pieces must be shorter than room, or their tail is dropped.
        if (stream != nullptr && used + n >= room) {
            std::fwrite(out, 1, used, stream);
            used = 0;
        }
        for (std::size_t i = 0; i < n; ++i, ++used) {
            // The last place is kept for a NUL. used goes on counting past the room, which is how
            // json_escape learns the full length.
            if (used + 1 < room) {
                out[used] = text[i];
            }
        }
    }
};

void escape_into(Sink& sink, const char* bytes, std::size_t n) {
    const auto* u = reinterpret_cast<const unsigned char*>(bytes);
    for (std::size_t i = 0; i < n;) {
        const unsigned char b = u[i];
        const ShortEscape* found = nullptr;
        for (const ShortEscape& e : short_escapes) {
            if (e.byte == static_cast<char>(b)) {
                found = &e;
            }
        }
        if (found != nullptr) {
            const char pair[2] = {'\\', found->letter};
            sink.put(pair, 2);
            ++i;
            continue;
        }
        if (b >= 0x20 && b < 0x7F) {
            sink.put(bytes + i, 1);
            ++i;
            continue;
        }
        const std::size_t length = b >= 0x80 ? utf8_length(u + i, n - i) : 0;
        // C1 controls (U+0080 to U+009F) are escaped too: they steer terminals.
        const bool c1 = length == 2 && b == 0xC2 && u[i + 1] < 0xA0;
        if (length != 0 && !c1) {
            sink.put(bytes + i, length);
            i += length;
            continue;
        }
        const unsigned code = c1 ? u[i + 1] : b;
        char text[7];
        std::snprintf(text, sizeof text, "\\u%04x", code);
        sink.put(text, 6);
        i += c1 ? 2 : 1;
    }
}

// The small buffer saves a stream call per character, and strings of any length pass through it.
// The last fwrite sends what the sink has not flushed.
void write_string(std::FILE* out, const char* bytes, std::size_t n) {
    char text[256];
    Sink sink{text, sizeof text, 0, out};
    sink.put("\"", 1);
    escape_into(sink, bytes, n);
    sink.put("\"", 1);
    std::fwrite(text, 1, sink.used, out);
}

void item(Json& j, const char* key) {
    // Deeper than kept, commas are no longer tracked: no layout goes there.
    if (j.depth > 0 && j.depth <= json_max_depth) {
        // The first item of a level gets no comma but sets the flag, so each later one does. At
        // depth 0 there is nothing to separate.
        if (j.has_items[j.depth - 1]) {
            std::fputc(',', j.out);
        }
        j.has_items[j.depth - 1] = true;
    }
    if (key != nullptr) {
        write_string(j.out, key, std::strlen(key));
        std::fputc(':', j.out);
    }
}

void open_value(Json& j, const char* key, char bracket) {
    // The comma and key belong to the outer level, so item runs before depth goes up.
    item(j, key);
    std::fputc(bracket, j.out);
    if (j.depth < json_max_depth) {
        // An earlier sibling at this depth may have left the flag set; without the reset the new
        // object would begin with a comma.
        j.has_items[j.depth] = false;
    }
    ++j.depth;
}

void close_value(Json& j, char bracket) {
    std::fputc(bracket, j.out);
    if (j.depth > 0) {
        --j.depth;
    }
}

} // namespace

static_assert(json_max_depth > 0);

std::size_t json_escape(char* out, std::size_t room, const char* bytes, std::size_t n) {
    Sink sink{out, room, 0, nullptr};
    escape_into(sink, bytes, n);
    if (room > 0) {
        // Cuts as snprintf does: room 4 and the text abcdef give abc and a return of 6. With room
        // 0 nothing is written, so out is not touched.
        out[sink.used < room ? sink.used : room - 1] = '\0';
    }
    return sink.used;
}

void json_open_object(Json& j, const char* key) {
    open_value(j, key, '{');
}

void json_close_object(Json& j) {
    close_value(j, '}');
}

void json_open_array(Json& j, const char* key) {
    open_value(j, key, '[');
}

void json_close_array(Json& j) {
    close_value(j, ']');
}

void json_string(Json& j, const char* key, const char* bytes, std::size_t n) {
    item(j, key);
    write_string(j.out, bytes, n);
}

void json_string(Json& j, const char* key, const char* text) {
    json_string(j, key, text, std::strlen(text));
}

void json_number(Json& j, const char* key, long long value) {
    item(j, key);
    std::fprintf(j.out, "%lld", value);
}

void json_bool(Json& j, const char* key, bool value) {
    item(j, key);
    std::fputs(value ? "true" : "false", j.out);
}

void json_null(Json& j, const char* key) {
    item(j, key);
    std::fputs("null", j.out);
}

void json_hex(Json& j, const char* key, const std::uint8_t* bytes, std::size_t n) {
    item(j, key);
    std::fputc('"', j.out);
    for (std::size_t i = 0; i < n; ++i) {
        std::fprintf(j.out, "%02X", bytes[i]);
    }
    std::fputc('"', j.out);
}

void json_hex_number(Json& j, const char* key, unsigned long long value, unsigned digits) {
    item(j, key);
    // Pads with zeros on the left to the given width: 0x1A with 4 digits gives 001A. A value that
    // needs more digits is printed in full.
    std::fprintf(j.out, "\"%0*llX\"", static_cast<int>(digits), value);
}

void json_end_line(Json& j) {
    std::fputc('\n', j.out);
    // Cleared so that an old errno is not taken for this failure; if the flush fails without
    // setting one, EIO stands in and the error is still not 0.
    errno = 0;
    if (std::fflush(j.out) != 0 && first_write_error == 0) {
        first_write_error = errno != 0 ? errno : EIO;
    }
}

int json_write_error() {
    return first_write_error;
}
