// The one safe print in its two forms: the core's fields (the backslash as
// it is) and the unambiguous form of notes, echoes, tables and files (the
// backslash doubled, so that a typed "\x07" cannot pass for a BEL); and the
// unambiguous form cut to a buffer.
#include "safe_text.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

std::string printed(void (*print)(std::FILE*, const char*, std::size_t), const std::string& in) {
    char* text = nullptr;
    std::size_t size = 0;
    std::FILE* out = open_memstream(&text, &size);
    print(out, in.data(), in.size());
    std::fclose(out);
    std::string result(text, size);
    std::free(text);
    return result;
}

void screen(std::FILE* out, const char* bytes, std::size_t count) {
    print_safe(out, bytes, count);
}

struct SafeCase {
    std::string bytes;
    const char* core;
    const char* unambiguous;
};

const SafeCase safe_cases[] = {
    {"plain text", "plain text", "plain text"},
    {"\x1B]0;owned\x07", "\\x1B]0;owned\\x07", "\\x1B]0;owned\\x07"},
    // Typed as four characters, or a BEL: on the screen alike, in a file not.
    {"\\x07", "\\x07", "\\\\x07"},
    {std::string("a\0b", 3), "a\\x00b", "a\\x00b"},
    {"\x7F\xFF", "\\x7F\\xFF", "\\x7F\\xFF"},
    {"C:\\dir", "C:\\dir", "C:\\\\dir"},
};

} // namespace

void unambiguous(std::FILE* out, const char* bytes, std::size_t count) {
    print_unambiguous(out, bytes, count);
}

TEST(SafeText, ControlBytesAsHexAndTheBackslashDoubledButInTheCoresFields) {
    for (const SafeCase& c : safe_cases) {
        SCOPED_TRACE(c.unambiguous);
        EXPECT_EQ(c.core, printed(screen, c.bytes));
        EXPECT_EQ(c.unambiguous, printed(unambiguous, c.bytes));
        EXPECT_EQ(std::string(c.unambiguous).size(),
                  unambiguous_width(c.bytes.data(), c.bytes.size()));
    }
}

TEST(SafeText, FormattedIntoABufferIsCutAtItsRoomAndTellsTheWholeWidth) {
    const std::string bytes = "ab\x1B"
                              "c\\";
    char room[6];
    EXPECT_EQ(9u, format_unambiguous(room, sizeof room, bytes.data(), bytes.size()));
    EXPECT_STREQ("ab\\x1", room); // as snprintf cuts
    char whole[16];
    EXPECT_EQ(9u, format_unambiguous(whole, sizeof whole, bytes.data(), bytes.size()));
    EXPECT_STREQ("ab\\x1Bc\\\\", whole);
}
