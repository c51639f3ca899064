#include "transcript.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

namespace {

constexpr unsigned receive_buffer = 512;

std::vector<std::uint8_t> hex_items(const std::string& line) {
    std::vector<std::uint8_t> out;
    std::size_t at = 0;
    for (;;) {
        at = line.find_first_not_of(' ', at);
        if (at == std::string::npos || line[at] == '.') {
            return out;
        }
        out.push_back(static_cast<std::uint8_t>(std::strtoul(line.c_str() + at, nullptr, 16)));
        at = line.find(' ', at);
    }
}

std::string line_at(const std::string& text, std::size_t& at) {
    const std::size_t end = std::min(text.find('\n', at), text.size());
    std::string line = text.substr(at, end - at);
    at = end + 1;
    return line;
}

} // namespace

Shown shown_in(const std::string& out) {
    const std::string drain = " Bytes in Buffer : ";
    const std::string read = "\nreceived: ";
    Shown shown;
    std::size_t at = 0;
    for (;;) {
        const std::size_t next_drain = out.find(drain, at);
        const std::size_t next_read = out.find(read, at);
        if (next_drain == std::string::npos && next_read == std::string::npos) {
            return shown;
        }
        if (next_drain < next_read) {
            std::size_t digits = next_drain;
            while (digits > 0 && std::isdigit(static_cast<unsigned char>(out[digits - 1]))) {
                --digits;
            }
            const unsigned long count = std::strtoul(out.c_str() + digits, nullptr, 10);
            at = next_drain + drain.size();
            const std::vector<std::uint8_t> dumped = hex_items(line_at(out, at));
            if (dumped.size() != count) {
                shown.problems.push_back("a drain of " + std::to_string(count) + " shows " +
                                         std::to_string(dumped.size()) + " bytes");
            }
            shown.bytes.insert(shown.bytes.end(), dumped.begin(), dumped.end());
            ++shown.drains;
            shown.full_drains += count == receive_buffer ? 1 : 0;
            continue;
        }
        at = next_read + read.size();
        const std::size_t count = std::strtoul(line_at(out, at).c_str(), nullptr, 16);
        ++shown.reads;
        std::vector<std::uint8_t> dumped;
        while (dumped.size() < count) {
            const std::string line = line_at(out, at);
            if (line.find(". crc ") == std::string::npos) {
                shown.problems.push_back("a read of " + std::to_string(count) + " bytes shows " +
                                         std::to_string(dumped.size()) + ", then: " + line);
                break;
            }
            const std::vector<std::uint8_t> items = hex_items(line);
            dumped.insert(dumped.end(), items.begin(), items.end());
        }
        dumped.resize(std::min(dumped.size(), count));
        shown.bytes.insert(shown.bytes.end(), dumped.begin(), dumped.end());
    }
}
