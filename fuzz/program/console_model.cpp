#include "console_model.h"

#include <array>

namespace model {

namespace {

constexpr int targets = 5;
constexpr std::size_t longest_word = 31;
constexpr std::size_t address_file_bound = 64 * 1024;

struct Target {
    std::array<std::uint8_t, 8> adr{};
    std::array<std::uint8_t, 2> network{};
};

int hex_value(int c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    return -1;
}

// Targets #2 to #4 from the file; false at an invalid character.
bool load(const std::vector<std::uint8_t>& file, std::array<Target, targets>& table) {
    int target = 2;
    int position = 0;
    int high = -1;
    for (std::size_t i = 0; i < file.size() && i < address_file_bound && target < targets; ++i) {
        const int c = file[i];
        if (c <= 29) {
            continue;
        }
        const int value = hex_value(c);
        if (value < 0) {
            return false;
        }
        if (high < 0) {
            high = value;
            continue;
        }
        const auto byte = static_cast<std::uint8_t>(high * 16 + value);
        high = -1;
        if (position < 8) {
            table[target].adr[position] = byte;
        } else {
            table[target].network[position - 8] = byte;
        }
        if (++position == 10) {
            position = 0;
            ++target;
        }
    }
    return true;
}

struct Input {
    const std::vector<std::uint8_t>& bytes;
    std::size_t at = 0;
    int next() { return at < bytes.size() ? bytes[at++] : -1; }
};

bool white(int c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool upper_hex(std::uint8_t c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F');
}

// The command's two letters and its parameter: hexadecimal digits packed two
// to a byte (an odd first digit alone), unless the command is NI or any
// character after the letters is no upper-case digit; then the characters.
std::vector<std::uint8_t> at_command(const std::vector<std::uint8_t>& upper) {
    std::vector<std::uint8_t> out(upper.begin() + 2, upper.begin() + 4);
    bool packed = upper.size() > 4 && !(upper[2] == 'N' && upper[3] == 'I');
    for (std::size_t i = 4; i < upper.size(); ++i) {
        packed = packed && upper_hex(upper[i]);
    }
    if (!packed) {
        out.insert(out.end(), upper.begin() + 4, upper.end());
        return out;
    }
    std::size_t i = 4;
    if ((upper.size() - 4) % 2 == 1) {
        out.push_back(static_cast<std::uint8_t>(hex_value(upper[i++])));
    }
    for (; i < upper.size(); i += 2) {
        out.push_back(
            static_cast<std::uint8_t>(hex_value(upper[i]) * 16 + hex_value(upper[i + 1])));
    }
    return out;
}

std::vector<std::uint8_t> frame(const std::vector<std::uint8_t>& data) {
    std::vector<std::uint8_t> f = {0x7E, 0x00, static_cast<std::uint8_t>(data.size())};
    std::uint8_t sum = 0;
    for (std::uint8_t b : data) {
        f.push_back(b);
        sum = static_cast<std::uint8_t>(sum + b);
    }
    f.push_back(static_cast<std::uint8_t>(0xFF - sum));
    return f;
}

void put_target(std::vector<std::uint8_t>& data, const Target& t) {
    data.insert(data.end(), t.adr.begin(), t.adr.end());
    data.insert(data.end(), t.network.begin(), t.network.end());
}

} // namespace

Outcome run(const Start& start, const std::vector<std::uint8_t>& bytes) {
    Outcome outcome;
    Input input{bytes};
    if (start.open_fails || start.com_port_fails) {
        input.next();
        outcome.exit_code = 1;
        return outcome;
    }
    if (start.com_port == -1) {
        input.next();
    }
    std::array<Target, targets> table{};
    table[1].adr = {0, 0, 0, 0, 0, 0, 0xFF, 0xFF};
    table[1].network = {0xFF, 0xFE};
    if (start.address_file != AddressFile::regular) {
        input.next();
    } else if (!load(start.address_bytes, table)) {
        input.next();
        input.next();
        outcome.exit_code = 1;
        return outcome;
    }

    int current = 0;
    std::uint8_t id = 0;
    for (;;) {
        int c = input.next();
        while (c >= 0 && white(c)) {
            c = input.next();
        }
        if (c < 0) {
            return outcome;
        }
        std::vector<std::uint8_t> word;
        bool nul = false;
        for (; c >= 0 && !white(c); c = input.next()) {
            word.push_back(static_cast<std::uint8_t>(c));
            nul = nul || c == 0;
        }
        if (word.size() > longest_word || nul) {
            continue;
        }
        if (word.size() == 1 && word[0] == '#') {
            return outcome;
        }
        if (word.size() == 1 && (word[0] == '+' || word[0] == '-')) {
            continue;
        }
        if (word.size() == 2 && word[0] == '#' && word[1] >= '0' && word[1] <= '9') {
            if (word[1] - '0' < targets) {
                current = word[1] - '0';
            }
            continue;
        }
        std::vector<std::uint8_t> upper = word;
        for (std::uint8_t& u : upper) {
            if (u >= 'a' && u <= 'z') {
                u = static_cast<std::uint8_t>(u - 'a' + 'A');
            }
        }
        id = id == 255 ? 1 : static_cast<std::uint8_t>(id + 1);
        const bool at = upper.size() >= 4 && upper[0] == upper[1] &&
                        (upper[0] == '+' || upper[0] == '#') &&
                        ((upper[2] >= 'A' && upper[2] <= 'Z') || upper[2] == '%');
        std::vector<std::uint8_t> data;
        if (at && upper[0] == '+') {
            data = {0x08, id};
            const std::vector<std::uint8_t> command = at_command(upper);
            data.insert(data.end(), command.begin(), command.end());
        } else if (at) {
            data = {0x17, id};
            put_target(data, table[current]);
            data.push_back(0x02); // apply changes
            const std::vector<std::uint8_t> command = at_command(upper);
            data.insert(data.end(), command.begin(), command.end());
        } else {
            data = {0x10, id};
            put_target(data, table[current]);
            data.push_back(0x00); // broadcast radius: the maximum
            data.push_back(0x00); // options: none
            data.insert(data.end(), word.begin(), word.end());
        }
        outcome.frames.push_back(frame(data));
    }
}

} // namespace model
