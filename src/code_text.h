// The words for a code byte, kept as tables of code and text: the frame
// decoders' status and option texts, and the decoded values' beside them.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

struct CodeText {
    std::uint8_t code;
    const char* text;
};

// The text for code, or otherwise when the table has none.
template <std::size_t N>
constexpr const char* text_of(const std::array<CodeText, N>& table, std::uint8_t code,
                              const char* otherwise = "") {
    for (const CodeText& row : table) {
        if (row.code == code) {
            return row.text;
        }
    }
    return otherwise;
}
