#include "hex.h"
#include "screen.h"
#include "session.h"

#include <gtest/gtest.h>

#include <cctype>

namespace {

struct PackingCase {
    const char* word;
    const char* frame; // as written to the adapter
};

// Shows the case by its name in test listings.
void PrintTo(const PackingCase& c, std::ostream* out) {
    *out << c.word;
}

// Each word is the first request of its run, so its frame ID is 1.
const PackingCase packing_cases[] = {
    {"++ID", "7E 00 04 08 01 49 44 69"},
    {"++ID7FFF", "7E 00 06 08 01 49 44 7F FF EB"},
    {"++ID123", "7E 00 06 08 01 49 44 01 23 45"}, // odd count: leading zero half-byte
    {"++XY5", "7E 00 05 08 01 58 59 05 40"},      // one digit, one byte
    {"++IDF", "7E 00 05 08 01 49 44 0F 5A"},
    {"++id7fff", "7E 00 06 08 01 49 44 7F FF EB"},       // lower case packs alike
    {"++NI1234", "7E 00 08 08 01 4E 49 31 32 33 34 95"}, // NI stays text
    {"++%V5", "7E 00 05 08 01 25 56 05 76"},             // '%' commands pack alike
    {"++ID12G4", "7E 00 08 08 01 49 44 31 32 47 34 8B"}, // one non-digit: all text
    {"++ID123456789ABCDEF0123456789AB",                  // 31 characters, 27 digits, 14 bytes
     "7E 00 12 08 01 49 44 01 23 45 67 89 AB CD EF 01 23 45 67 89 AB A5"},
    {"##DLG123", "7E 00 13 17 01 00 00 00 00 00 00 00 00 00 00 02 44 4C 47 31 32 33 78"},
    {"##ni12", "7E 00 11 17 01 00 00 00 00 00 00 00 00 00 00 02 4E 49 31 32 EB"},
    {"##D005", "7E 00 10 17 01 00 00 00 00 00 00 00 00 00 00 02 44 30 05 6C"},
};

class Packing : public testing::TestWithParam<PackingCase> {};

TEST_P(Packing, PutsTheParameterIntoTheFrame) {
    const PackingCase& c = GetParam();
    const Outcome result =
        run_session(XBEE_CONSOLE_SCRIPTED, {"", std::string(), std::string(c.word) + "\n#\n"});
    EXPECT_TRUE(same_bytes(hex_bytes(c.frame), hex_bytes(result.writes))) << c.word;
}

INSTANTIATE_TEST_SUITE_P(Console, Packing, testing::ValuesIn(packing_cases),
                         [](const testing::TestParamInfo<PackingCase>& info) {
                             std::string name;
                             for (const char* c = info.param.word; *c != '\0'; ++c) {
                                 name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
                             }
                             return name + "_" + std::to_string(info.index);
                         });

TEST(Packing, CommandIsPrintedAsTypedBeforePacking) {
    const Outcome result = run_session(XBEE_CONSOLE_SCRIPTED, {"", std::string(), "++id7fff\n#\n"});
    EXPECT_NE(std::string::npos, result.out.find("\fAT-Command: ATID7FFF\n\n"))
        << visible(result.out);
}

} // namespace
