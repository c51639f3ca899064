// --lines: each line of input is one word. What is written to the adapter for
// each kind of line, and what the operator is told.
#include "hex.h"
#include "named.h"
#include "session.h"

#include <gtest/gtest.h>

#include <numeric>

namespace {

// A transmit request to target #0 (all zero addresses) as the wire carries
// it in API mode 1, in the one-line hex of the writes file.
std::string transmit_to_0(const std::string& text, std::uint8_t id) {
    Bytes data = {0x10, id, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    data.insert(data.end(), text.begin(), text.end());
    const unsigned sum = std::accumulate(data.begin(), data.end(), 0u);
    Bytes frame = {0x7E, static_cast<std::uint8_t>(data.size() >> 8),
                   static_cast<std::uint8_t>(data.size())};
    frame.insert(frame.end(), data.begin(), data.end());
    frame.push_back(static_cast<std::uint8_t>(0xFF - (sum & 0xFF)));
    return hex_text(frame) + "\n";
}

const std::string longest(84, 'L');
const std::string too_long(85, 'L');
const std::string note = "xbee-console-scripted: ";

struct LineCase : Named<LineCase> {
    std::vector<std::string> arguments;
    std::string input;
    std::string writes;     // every frame written, one line of hex each
    std::string err;        // the whole of standard error
    std::string shown = ""; // a text standard output holds; empty: not checked
};

const LineCase line_cases[] = {
    {"BlanksStayInTheText",
     {},
     "Hello World\n#\n",
     transmit_to_0("Hello World", 1),
     "",
     "ZigBee Transmit Request: Hello World\n"},
    {"LeadingAndTrailingBlanksAreText", {}, "  two  \n#\n", transmit_to_0("  two  ", 1), ""},
    {"LineEndWithCarriageReturn", {}, "crlf\r\n#\r\n", transmit_to_0("crlf", 1), ""},
    {"EmptyLinesAreNoWords", {}, "\n\r\nx\n#\n", transmit_to_0("x", 1), ""},
    {"ALineOfBlanksAloneIsToldAndNotSent",
     {},
     "   \n\t\nx\n#\n",
     transmit_to_0("x", 1),
     note + "a line of 3 blanks alone: nothing sent\n" + note +
         "a line of 1 blank alone: nothing sent\n"},
    {"ALineWithANulByteIsToldAndNotSent",
     {},
     std::string("a\0b c\nx\n#\n", 10),
     transmit_to_0("x", 1),
     note + "the line holds a NUL byte: nothing sent\n"},
    {"TheLongestLineIsSentWhole", {}, longest + "\n#\n", transmit_to_0(longest, 1), ""},
    {"OneByteMoreIsRefusedAndTheNextLineGoesOn",
     {},
     too_long + "\nafter\n#\n",
     transmit_to_0("after", 1),
     note + "line too long: 85 bytes, a packet carries 84; nothing sent\n"},
    {"ALastLineWithoutLineEnd", {}, "last words", transmit_to_0("last words", 1), ""},
    {"ControlWordsAloneOnTheLine", {}, "#1\n-\n+\n#\nnever\n", "", "", "New Target : 1"},
    {"AControlWordWithBlanksIsText", {}, " #\n#\n", transmit_to_0(" #", 1), ""},
    {"AtCommandsAloneOnTheLine",
     {},
     "++ap\n##ap\n#\n",
     "7E 00 04 08 01 41 50 65\n"
     "7E 00 0F 17 02 00 00 00 00 00 00 00 00 00 00 02 41 50 53\n",
     ""},
    {"AnIdentifierWithBlanks",
     {},
     "++NImy node\n#\n",
     "7E 00 0B 08 01 4E 49 4D 59 20 4E 4F 44 45 73\n",
     ""},
    {"ByteValuesTheLinkEscapesInApiMode2",
     {"--api", "2"},
     "a~b\x11z\x13}\n#\n",
     "7E 00 15 10 01 00 00 00 00 00 00 00 00 00 00 00 00 61 7D 5E 62 7D 31 7A 7D 33 7D 5D 92\n",
     ""},
    {"WithoutLinesBlanksSplitWords",
     {},
     "a b\n#\n",
     transmit_to_0("a", 1) + transmit_to_0("b", 2),
     ""},
};

class Lines : public testing::TestWithParam<LineCase> {};

TEST_P(Lines, EachLineIsOneWord) {
    const LineCase& c = GetParam();
    std::vector<std::string> arguments = c.arguments;
    if (std::string(c.name).rfind("WithoutLines", 0) != 0) {
        arguments.push_back("--lines");
    }
    Session session{"", "", c.input};
    session.arguments = arguments;
    const Outcome result = run_session(XBEE_CONSOLE_SCRIPTED, session);
    EXPECT_EQ(0, result.exit_code) << result.err;
    EXPECT_EQ(c.writes, result.writes);
    EXPECT_EQ(c.err, result.err);
    if (!c.shown.empty()) {
        EXPECT_NE(std::string::npos, result.out.find(c.shown)) << result.out;
    }
}

INSTANTIATE_TEST_SUITE_P(Console, Lines, testing::ValuesIn(line_cases), LineCase::by_name);

} // namespace
