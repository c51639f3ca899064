// The one safe print: the screen's form, the files' form (where a backslash
// is doubled, so that the text reads back to its bytes), and the form cut
// to a buffer.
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
    const char* on_screen;
    const char* in_files;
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

TEST(SafeText, ControlBytesAsHexAndInFilesTheBackslashDoubled) {
    for (const SafeCase& c : safe_cases) {
        SCOPED_TRACE(c.on_screen);
        EXPECT_EQ(c.on_screen, printed(screen, c.bytes));
        EXPECT_EQ(c.in_files, printed(print_unambiguous, c.bytes));
        EXPECT_EQ(std::string(c.on_screen).size(), safe_width(c.bytes.data(), c.bytes.size()));
    }
}

TEST(SafeText, FormattedIntoABufferIsCutAtItsRoomAndTellsTheWholeWidth) {
    const std::string bytes = "ab\x1B"
                              "cd";
    char room[6];
    EXPECT_EQ(8u, format_safe(room, sizeof room, bytes.data(), bytes.size()));
    EXPECT_STREQ("ab\\x1", room); // as snprintf cuts
    char whole[16];
    EXPECT_EQ(8u, format_safe(whole, sizeof whole, bytes.data(), bytes.size()));
    EXPECT_STREQ("ab\\x1Bcd", whole);
}
