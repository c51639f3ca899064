#include "scripted_adapter.h"

#include <cstdio>
#include <fstream>
#include <iostream>
#include <limits>
#include <sstream>
#include <stdexcept>
#include <string_view>

namespace scripted {
namespace {

struct CallName {
    std::string_view name;
    Call call;
};

constexpr CallName call_names[call_kinds] = {
    {"Open", Call::Open},
    {"GetComPortNumber", Call::GetComPortNumber},
    {"GetDeviceInfo", Call::GetDeviceInfo},
    {"SetBaudRate", Call::SetBaudRate},
    {"SetDataCharacteristics", Call::SetDataCharacteristics},
    {"SetTimeouts", Call::SetTimeouts},
    {"GetStatus", Call::GetStatus},
    {"Read", Call::Read},
    {"Write", Call::Write},
    {"Close", Call::Close},
    {"OpenEx", Call::OpenEx},
    {"CreateDeviceInfoList", Call::CreateDeviceInfoList},
    {"GetDeviceInfoDetail", Call::GetDeviceInfoDetail},
    {"SetLatencyTimer", Call::SetLatencyTimer},
    {"GetLatencyTimer", Call::GetLatencyTimer},
};

bool call_named(const std::string& word, Call& call) {
    for (const CallName& entry : call_names) {
        if (entry.name == word) {
            call = entry.call;
            return true;
        }
    }
    return false;
}

// Decimal, or hexadecimal after 0x; a leading zero does not mean octal.
template <class Number> bool number(const std::string& word, Number& value, int base = 10) {
    std::size_t from = 0;
    if (word.size() > 2 && word[0] == '0' && (word[1] == 'x' || word[1] == 'X')) {
        base = 16;
        from = 2;
    }
    try {
        std::size_t used = 0;
        const long long parsed = std::stoll(word.substr(from), &used, base);
        if (used != word.size() - from || parsed < std::numeric_limits<Number>::min() ||
            parsed > static_cast<long long>(std::numeric_limits<Number>::max())) {
            return false;
        }
        value = static_cast<Number>(parsed);
        return true;
    } catch (const std::logic_error&) {
        return false;
    }
}

bool hex_bytes(std::istringstream& in, std::vector<std::uint8_t>& bytes) {
    std::string word;
    while (in >> word) {
        unsigned value = 0;
        if (!number(word, value, 16) || value > 0xFF) {
            return false;
        }
        bytes.push_back(static_cast<std::uint8_t>(value));
    }
    return true;
}

// Each directive reads the rest of its line; false when it cannot.

// fail CALL STATUS [NTH [bytes]]
bool read_fail(std::istringstream& in) {
    std::string word;
    Call call{};
    FT_STATUS status = 0;
    unsigned nth = 0;
    if (!(in >> word) || !call_named(word, call) || !(in >> word) || !number(word, status)) {
        return false;
    }
    bool reports_bytes = false;
    if (in >> word) {
        if (!number(word, nth)) {
            return false;
        }
        if (in >> word) {
            if (word != "bytes" || in >> word) {
                return false;
            }
            reports_bytes = true;
        }
    }
    fail(call, status, nth, reports_bytes);
    return true;
}

// comport N
bool read_comport(std::istringstream& in) {
    std::string word;
    std::int32_t port = 0;
    if (!(in >> word) || !number(word, port) || in >> word) {
        return false;
    }
    set_com_port(port);
    return true;
}

// device TYPE DESCRIPTION...
bool read_device(std::istringstream& in) {
    std::string word;
    FT_DEVICE type = 0;
    if (!(in >> word) || !number(word, type)) {
        return false;
    }
    std::string description;
    std::getline(in >> std::ws, description);
    while (!description.empty() && (description.back() == ' ' || description.back() == '\t' ||
                                    description.back() == '\r')) {
        description.pop_back();
    }
    set_device(type, description);
    return true;
}

// arrive TICK HEX...
bool read_arrive(std::istringstream& in) {
    std::string word;
    std::uint32_t at = 0;
    std::vector<std::uint8_t> bytes;
    if (!(in >> word) || !number(word, at) || !hex_bytes(in, bytes)) {
        return false;
    }
    arrive(at, bytes);
    return true;
}

// reply DELAY CHUNK GAP HEX...
bool read_reply(std::istringstream& in) {
    std::uint32_t delay = 0, chunk = 0, gap = 0;
    std::vector<std::uint8_t> bytes;
    std::string d, c, g;
    if (!(in >> d >> c >> g) || !number(d, delay) || !number(c, chunk) || !number(g, gap) ||
        !hex_bytes(in, bytes)) {
        return false;
    }
    reply(bytes, delay, chunk, gap);
    return true;
}

// overreport FROM COUNT
bool read_overreport(std::istringstream& in) {
    std::string word;
    std::uint32_t from = 0, count = 0;
    if (!(in >> word) || !number(word, from) || !(in >> word) || !number(word, count) ||
        in >> word) {
        return false;
    }
    overreport(from, count);
    return true;
}

// unplug TICK
bool read_unplug(std::istringstream& in) {
    std::string word;
    std::uint32_t at = 0;
    if (!(in >> word) || !number(word, at) || in >> word) {
        return false;
    }
    unplug(at);
    return true;
}

// latency MS
bool read_latency(std::istringstream& in) {
    std::string word;
    std::uint8_t ms = 0;
    if (!(in >> word) || !number(word, ms) || ms < d2xx_latency_least || in >> word) {
        return false;
    }
    set_latency_at_open(ms);
    return true;
}

struct Directive {
    std::string_view verb;
    bool (*read)(std::istringstream& in);
};

constexpr Directive directives[] = {
    {"fail", read_fail},     {"comport", read_comport}, {"device", read_device},
    {"arrive", read_arrive}, {"reply", read_reply},     {"overreport", read_overreport},
    {"unplug", read_unplug}, {"latency", read_latency},
};

// A blank line is no directive and reads fine.
bool directive(const std::string& text) {
    std::istringstream in(text);
    std::string verb;
    if (!(in >> verb)) {
        return true;
    }
    for (const Directive& entry : directives) {
        if (entry.verb == verb) {
            return entry.read(in);
        }
    }
    return false;
}

} // namespace

bool load_scenario(const char* path) {
    std::ifstream file(path);
    if (!file) {
        std::cerr << path << ": cannot open the scenario\n";
        return false;
    }
    std::string text;
    for (unsigned number = 1; std::getline(file, text); ++number) {
        const std::string line = text.substr(0, text.find('#'));
        if (!directive(line)) {
            std::cerr << path << ':' << number << ": cannot read: " << text << '\n';
            return false;
        }
    }
    return true;
}

bool save_writes(const char* path) {
    std::FILE* file = std::fopen(path, "w");
    if (file == nullptr) {
        return false;
    }
    for (const std::vector<std::uint8_t>& frame : writes()) {
        for (std::size_t i = 0; i < frame.size(); ++i) {
            std::fprintf(file, i == 0 ? "%02X" : " %02X", frame[i]);
        }
        std::fputc('\n', file);
    }
    return std::fclose(file) == 0;
}

} // namespace scripted
