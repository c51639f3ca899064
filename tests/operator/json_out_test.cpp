// The JSON writer read back by Python's parser: hostile strings come out as
// strict UTF-8 JSON that decodes to the bytes meant, nesting and commas
// right.
#include "json_out.h"
#include "program.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

// What the writer put out, through a temporary file.
template <class F> std::string write_with(F&& f) {
    std::FILE* out = std::tmpfile();
    // Every call starts from a fresh writer state, so commas and nesting cannot carry over from
    // one document to the next.
    Json j{out, 0, {}};
    f(j);
    // Ends the line only after f has returned, so f must have closed every array and object it
    // opened.
    json_end_line(j);
    std::rewind(out);
    std::string text;
    for (int c; (c = std::fgetc(out)) != EOF;) {
        text.push_back(static_cast<char>(c));
    }
    std::fclose(out);
    return text;
}

// Runs the checker script on the text. Mode "strings" answers with one line of upper-case hex per
// string; "document" takes a schema as well and prints the parsed document back.
ProgramRun python(const std::string& mode, const std::string& input,
                  const std::string& schema = "") {
    std::vector<std::string> command = {XBEE_PYTHON, XBEE_JSON_CHECK, mode};
    if (!schema.empty()) {
        command.push_back(schema);
    }
    TempDir dir;
    return run_program(command, dir.path, input);
}

// bytes is a std::string because a case may contain NUL, which a plain C string would end at.
struct Hostile {
    const char* name;
    std::string bytes;
    const char* decoded; // the UTF-8 of what a parser reads, in hex
};

// Bytes that form no valid UTF-8 are each read as the code point of the same number, so none is
// lost: FF becomes U+00FF, in UTF-8 C3 BF, and the overlong C0 AF becomes C3 80 C2 AF. The case
// with a leading NUL gives its length of 5, without which it would be empty.
const std::vector<Hostile> hostile = {
    {"quote and backslash", "a\"b\\",
     "612262"
     "5C"},
    {"short escapes", "\b\f\n\r\t", "080C0A0D09"},
    {"control bytes and NUL", std::string("\x00\x01\x1B\x1F\x7F", 5), "00011B1F7F"},
    {"valid UTF-8 of each length", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", "C3A9E282ACF09F9880"},
    {"lone continuation byte", "\x80", "C280"},
    {"byte that starts nothing", "\xFF", "C3BF"},
    {"overlong slash", "\xC0\xAF", "C380C2AF"},
    {"surrogate", "\xED\xA0\x80", "C3ADC2A0C280"},
    {"sequence cut at the end", "x\xE2\x82", "78C3A2C282"},
    {"past U+10FFFF", "\xF4\x90\x80\x80", "C3B4C290C280C280"},
    {"C1 control CSI", "\xC2\x9B", "C29B"},
};

TEST(JsonOut, HostileStringsParseBackToTheBytesMeant) {
    std::string expected;
    const std::string text = write_with([&](Json& j) {
        json_open_array(j);
        for (const Hostile& h : hostile) {
            json_string(j, nullptr, h.bytes.data(), h.bytes.size());
            // Built in the same loop that writes the strings, so the two orders always agree.
            expected += std::string(h.decoded) + "\n";
        }
        json_close_array(j);
    });
    const ProgramRun run = python("strings", text);
    ASSERT_EQ(0, run.exit_code) << run.err << text;
    EXPECT_EQ(expected, run.out) << text;
    // Terminal controls never leave raw, also where UTF-8 could carry them.
    EXPECT_EQ(std::string::npos, text.find('\x1B'));
    EXPECT_EQ(std::string::npos, text.find("\xC2\x9B"));
    // Shows that the control was escaped and not merely dropped.
    EXPECT_NE(std::string::npos, text.find("\\u009b"));
}

TEST(JsonOut, LongStringsKeepEverySequenceWhole) {
    // Three-byte sequences across every boundary of the writer's buffer.
    std::string euros, decoded;
    // 900 bytes of input; a sequence split at a buffer's edge would be taken for invalid bytes and
    // decode to something other than E282AC.
    for (int i = 0; i < 300; ++i) {
        euros += "\xE2\x82\xAC";
        decoded += "E282AC";
    }
    std::string controls(700, '\x01'), decoded_controls;
    for (std::size_t i = 0; i < controls.size(); ++i) {
        decoded_controls += "01";
    }
    const std::string text = write_with([&](Json& j) {
        json_open_array(j);
        json_string(j, nullptr, euros.data(), euros.size());
        json_string(j, nullptr, controls.data(), controls.size());
        json_close_array(j);
    });
    const ProgramRun run = python("strings", text);
    ASSERT_EQ(0, run.exit_code) << run.err;
    EXPECT_EQ(decoded + "\n" + decoded_controls + "\n", run.out);
}

TEST(JsonOut, NestingNumbersAndHexReadBackAsWritten) {
    const std::uint8_t address[] = {0x00, 0x13, 0xA2, 0x00, 0x40, 0x52, 0x2B, 0xAA};
    const std::string text = write_with([&](Json& j) {
        json_open_object(j);
        json_number(j, "negative", -12);
        // The largest unsigned 32-bit value, which a signed 32-bit number could not hold.
        json_number(j, "big", 4294967295LL);
        json_hex(j, "address", address, sizeof address);
        // A length of zero still writes the key, with an empty string as its value.
        json_hex(j, "empty", address, 0);
        json_hex_number(j, "short", 0x7D84, 4);
        json_open_array(j, "list");
        // Elements of an array have no key, so nullptr is passed for it. The empty object and
        // array that follow check that a comma depends on the level it is written in.
        json_bool(j, nullptr, true);
        json_null(j, nullptr);
        json_open_object(j);
        json_close_object(j);
        json_open_array(j);
        json_close_array(j);
        json_string(j, nullptr, "x");
        json_close_array(j);
        json_string(j, "key \"quoted\"", "v");
        json_close_object(j);
    });
    TempDir dir;
    // An empty schema accepts any JSON, so only the parsing and the values are tested here.
    dir.write("any.json", "{}");
    const ProgramRun run = python("document", text, dir.file("any.json"));
    ASSERT_EQ(0, run.exit_code) << run.err << text;
    // The checker prints the keys sorted, so this does not test the order they were written in.
    // Each element of list follows on a line of its own.
    EXPECT_EQ("{\"address\": \"0013A20040522BAA\", \"big\": 4294967295, \"empty\": \"\", "
              "\"key \\\"quoted\\\"\": \"v\", \"list\": [true, null, {}, [], \"x\"], "
              "\"negative\": -12, \"short\": \"7D84\"}\n"
              "list\ttrue\nlist\tnull\nlist\t{}\nlist\t[]\nlist\t\"x\"\n",
              run.out);
    EXPECT_EQ('\n', text.back());
}

TEST(JsonOut, EscapeIntoASmallBufferCutsButCountsInFull) {
    char text[8];
    // Two control bytes need 12 characters, but the buffer holds seven and the closing NUL: one
    // whole escape and the backslash of the next. A result not below the buffer's size thus tells
    // the caller that the text was cut, possibly inside an escape.
    EXPECT_EQ(12u, json_escape(text, sizeof text, "\x01\x02", 2));
    EXPECT_STREQ("\\u0001\\", text);
}

} // namespace
