#include "hex.h"

#include <cstdio>
#include <sstream>

namespace {

template <class Sequence, class Show>
testing::AssertionResult compared(const Sequence& expected, const Sequence& actual, Show show) {
    if (expected == actual) {
        return testing::AssertionSuccess();
    }
    std::size_t at = 0;
    while (at < expected.size() && at < actual.size() && expected[at] == actual[at]) {
        ++at;
    }
    return testing::AssertionFailure()
           << "\n--- expected (" << expected.size() << " bytes):\n"
           << show(expected) << "\n--- actual (" << actual.size() << " bytes):\n"
           << show(actual) << "\n--- first difference at offset " << at;
}

} // namespace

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

Bytes bytes_of(const std::string& text) {
    return Bytes(text.begin(), text.end());
}

Bytes joined(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& part : parts) {
        out.insert(out.end(), part.begin(), part.end());
    }
    return out;
}

Bytes prefix(const Bytes& bytes, std::size_t count) {
    return Bytes(bytes.begin(), bytes.begin() + static_cast<long>(count));
}

Bytes with_byte(Bytes frame, std::size_t offset, std::uint8_t value) {
    frame.at(offset) = value;
    return frame;
}

Bytes with_bytes(Bytes frame, std::size_t offset, const Bytes& values) {
    for (std::size_t i = 0; i < values.size(); ++i) {
        frame.at(offset + i) = values[i];
    }
    return frame;
}

testing::AssertionResult same_bytes(const Bytes& expected, const Bytes& actual) {
    return compared(expected, actual, hex_text);
}

testing::AssertionResult same_text(const std::string& expected, const std::string& actual) {
    return compared(expected, actual, visible);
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

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

std::size_t occurrences(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos;
         at = text.find(part, at + part.size())) {
        ++count;
    }
    return count;
}
