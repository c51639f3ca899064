// The console's table of AT parameters: every row whole, and the words it
// gives values.
#include "at_parameters.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

TEST(AtParameters, EverySettingsFactoryValueIsInItsRangeAndEveryCommandOnce) {
    std::set<std::string> seen;
    for (std::size_t i = 0; i < at_parameter_count(); ++i) {
        const AtParameter& p = at_parameter(i);
        EXPECT_TRUE(seen.insert(p.command).second) << p.command;
        // Comparing addresses rather than contents requires the lookup to return the table's own
        // row, so a second row with the same command fails here too.
        EXPECT_EQ(&p, find_at_parameter(p.command));
        if (p.kind == ParameterKind::setting && !p.text) {
            EXPECT_LE(p.min, p.factory) << p.command;
            EXPECT_GE(p.max, p.factory) << p.command;
            // Shifting in two steps keeps an eight-byte width defined: 1 and then 63 places, where
            // a single shift of a 64-bit value by 64 is undefined. At width 1, a max of 0xFF
            // leaves 0 and 0x100 leaves 1.
            EXPECT_LE(p.max >> 1 >> (8 * p.width - 1), 0u) << p.command << " wider than its width";
        }
        EXPECT_EQ(p.kind == ParameterKind::action, p.width == 0) << p.command;
    }
    EXPECT_EQ(nullptr, find_at_parameter("ZZ"));
    EXPECT_EQ(nullptr, find_at_parameter("N"));
}

TEST(AtParameters, ValuesReadInWordsWhereAWordSaysMore) {
    struct Case {
        const char* command;
        std::uint64_t value;
        const char* meaning;
    };
    // The units differ by command: 0x28 is 40, shown negated as dBm; NT's 0x3C is 60 tenths of a
    // second; SP's 0x20 is 32 steps of 10 ms. An empty meaning stands for a value without words.
    for (const Case& c :
         {Case{"AP", 1, "API"}, Case{"BD", 3, "9600"}, Case{"SM", 4, "cyclic sleep"},
          Case{"DB", 0x28, "-40 dBm"}, Case{"NT", 0x3C, "6.0 s"}, Case{"SP", 0x20, "320 ms"},
          Case{"SC", 0x7FFF, ""}, Case{"BD", 0x25, ""}}) {
        char text[64];
        meaning_of(*find_at_parameter(c.command), c.value, text, sizeof text);
        EXPECT_STREQ(c.meaning, text) << c.command << " " << c.value;
    }
    // Only keys are never read.
    EXPECT_EQ(ParameterKind::write_only, find_at_parameter("KY")->kind);
    EXPECT_FALSE(readable(*find_at_parameter("NK")));
    EXPECT_FALSE(readable(*find_at_parameter("WR")));
}

} // namespace
