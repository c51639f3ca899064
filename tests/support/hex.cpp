#include "hex.h"

#include <cstdio>
#include <sstream>

Bytes hex_bytes(const std::string& text) {
    Bytes out;
    std::istringstream in(text);
    std::string item;
    while (in >> item) {
        out.push_back(static_cast<std::uint8_t>(std::stoul(item, nullptr, 16)));
    }
    return out;
}

std::string hex_text(const Bytes& bytes) {
    std::string out;
    char item[4];
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        std::snprintf(item, sizeof item, "%02X", bytes[i]);
        if (i != 0) {
            out += ' ';
        }
        out += item;
    }
    return out;
}

std::string dump(const Bytes& bytes) {
    std::string out;
    char item[4];
    for (std::uint8_t byte : bytes) {
        std::snprintf(item, sizeof item, "%X ", byte);
        out += item;
    }
    return out;
}

testing::AssertionResult same_bytes(const Bytes& expected, const Bytes& actual) {
    if (expected == actual) {
        return testing::AssertionSuccess();
    }
    std::size_t at = 0;
    while (at < expected.size() && at < actual.size() && expected[at] == actual[at]) {
        ++at;
    }
    return testing::AssertionFailure()
           << "\n  expected (" << expected.size() << " bytes): " << hex_text(expected)
           << "\n  actual   (" << actual.size() << " bytes): " << hex_text(actual)
           << "\n  first difference at offset " << at;
}

std::string visible(const std::string& text) {
    std::string out;
    char code[8];
    for (unsigned char c : text) {
        if (c == '\n') {
            out += "\\n\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\f') {
            out += "\\f";
        } else if (c < 0x20 || c >= 0x7F) {
            std::snprintf(code, sizeof code, "\\x%02X", c);
            out += code;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}
