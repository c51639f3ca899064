// The dump's text against printf's "%X ", which it replaces.
#include "capture.h"
#include "xbee_api.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

std::string printf_dump(const std::vector<std::uint8_t>& bytes) {
    std::string text;
    for (const std::uint8_t byte : bytes) {
        char cell[4];
        std::snprintf(cell, sizeof cell, "%X ", byte);
        text += cell;
    }
    return text;
}

TEST(HexDump, EveryByteReadsAsPrintfWritesIt) {
    std::vector<std::uint8_t> all(256);
    for (std::size_t i = 0; i < all.size(); ++i) {
        all[i] = static_cast<std::uint8_t>(i);
    }
    EXPECT_EQ(printf_dump(all), captured([&] { print_hex(all.data(), all.size()); }));
}

// Longer than the line buffer holds at once, and nothing at all.
TEST(HexDump, ALongDumpAndAnEmptyOneComeOutWhole) {
    for (const std::size_t count : {std::size_t{0}, std::size_t{1}, std::size_t{2000}}) {
        SCOPED_TRACE(count);
        std::vector<std::uint8_t> bytes(count);
        for (std::size_t i = 0; i < count; ++i) {
            bytes[i] = static_cast<std::uint8_t>(i * 7);
        }
        EXPECT_EQ(printf_dump(bytes), captured([&] { print_hex(bytes.data(), bytes.size()); }));
    }
}

} // namespace
