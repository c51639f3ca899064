#include "saved_settings.h"

#include "at_commands.h"
#include "topology.h"

#include <cstdio>
#include <sstream>

namespace xbee_sim {

namespace {

constexpr const char* header = "xbee-sim saved settings 1";

bool hex_value(const std::string& text, std::size_t max_digits, std::uint64_t& value) {
    if (text.empty() || text.size() > max_digits) {
        return false;
    }
    value = 0;
    for (char c : text) {
        int digit = -1;
        if (c >= '0' && c <= '9') {
            digit = c - '0';
        } else if (c >= 'A' && c <= 'F') {
            digit = c - 'A' + 10;
        } else if (c >= 'a' && c <= 'f') {
            digit = c - 'a' + 10;
        }
        if (digit < 0) {
            return false;
        }
        value = value << 4 | static_cast<std::uint64_t>(digit);
    }
    return true;
}

bool printable(const std::string& text) {
    for (char c : text) {
        if (c < 0x20 || c > 0x7E) {
            return false;
        }
    }
    return true;
}

} // namespace

SavedNode factory_settings(std::size_t node) {
    return factory_settings(nodes[node]);
}

SavedNode factory_settings(const NodeIdentity& id) {
    SavedNode saved;
    for (std::size_t i = 0; i < at_command_count(); ++i) {
        const AtCommand& c = at_command(i);
        if (c.kind == AtKind::number && at_command_on(c, id.role)) {
            saved.registers[c.name] = at_factory(c, id.role);
        }
    }
    for (std::size_t line = 0; line < id.d.size(); ++line) {
        saved.registers[std::string{'D', static_cast<char>('0' + line)}] = id.d[line];
    }
    saved.ni = id.ni;
    return saved;
}

std::string format_saved(const SavedSettings& saved) {
    return format_saved(saved, {nodes.begin(), nodes.end()});
}

std::string format_saved(const SavedSettings& saved, const std::vector<NodeIdentity>& radios) {
    std::string out = std::string(header) + "\n";
    char line[64];
    for (std::size_t n = 0; n < saved.size() && n < radios.size(); ++n) {
        std::snprintf(line, sizeof line, "node %016llX\n",
                      static_cast<unsigned long long>(address64(radios[n])));
        out += line;
        for (std::size_t i = 0; i < at_command_count(); ++i) {
            const AtCommand& c = at_command(i);
            const auto value = saved[n].registers.find(c.name);
            if (c.kind == AtKind::number && value != saved[n].registers.end()) {
                std::snprintf(line, sizeof line, "%s %llX\n", c.name,
                              static_cast<unsigned long long>(value->second));
                out += line;
            }
        }
        out += "NI " + saved[n].ni + "\n";
    }
    return out;
}

bool parse_saved(const std::string& text, SavedSettings& saved, std::string& why) {
    return parse_saved(text, saved, why, {nodes.begin(), nodes.end()});
}

bool parse_saved(const std::string& text, SavedSettings& saved, std::string& why,
                 const std::vector<NodeIdentity>& radios) {
    SavedSettings result;
    std::istringstream in(text);
    std::string line;
    std::size_t number = 0;
    bool headed = false;
    int node = -1;
    auto fail = [&](const std::string& what) {
        why = "line " + std::to_string(number) + ": " + what;
        return false;
    };
    while (std::getline(in, line)) {
        ++number;
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        if (line.empty() || line[0] == '#') {
            continue;
        }
        if (!headed) {
            if (line != header) {
                return fail("not a saved-settings file (the first line must be \"" +
                            std::string(header) + "\")");
            }
            headed = true;
            continue;
        }
        if (line.rfind("node ", 0) == 0) {
            std::uint64_t address = 0;
            if (!hex_value(line.substr(5), 16, address)) {
                return fail("a node is named by 16 hex digits");
            }
            node = -1;
            for (std::size_t i = 0; i < radios.size(); ++i) {
                if (address64(radios[i]) == address) {
                    node = static_cast<int>(i);
                }
            }
            if (node < 0) {
                return fail("no radio has the address " + line.substr(5));
            }
            if (result.size() <= static_cast<std::size_t>(node)) {
                result.resize(static_cast<std::size_t>(node) + 1);
            }
            if (!result[static_cast<std::size_t>(node)].registers.empty()) {
                return fail("radio " + line.substr(5) + " is listed twice");
            }
            result[static_cast<std::size_t>(node)] =
                factory_settings(radios[static_cast<std::size_t>(node)]);
            continue;
        }
        if (node < 0) {
            return fail("a setting before any \"node\" line");
        }
        SavedNode& entry = result[static_cast<std::size_t>(node)];
        const std::string command = line.substr(0, 2);
        if (line.size() < 3 || line[2] != ' ') {
            return fail("expected a command, a space and a value");
        }
        const std::string value = line.substr(3);
        if (command == "NI") {
            if (value.size() > 20 || !printable(value)) {
                return fail("NI takes up to 20 printable characters");
            }
            entry.ni = value;
            continue;
        }
        const AtCommand* c = find_at_command(command);
        const Role role = radios[static_cast<std::size_t>(node)].role;
        if (c == nullptr || c->kind != AtKind::number || !at_command_on(*c, role)) {
            return fail(command + " is no setting of this radio");
        }
        std::uint64_t v = 0;
        if (!hex_value(value, std::size_t{c->width} * 2, v) || !at_value_ok(*c, v, role)) {
            return fail("bad value for " + command + ": " + value);
        }
        entry.registers[command] = v;
    }
    if (!headed) {
        return fail("empty: not a saved-settings file");
    }
    for (std::size_t i = 0; i < result.size(); ++i) {
        if (result[i].registers.empty()) {
            result[i] = factory_settings(radios[i]);
        }
    }
    saved = std::move(result);
    return true;
}

} // namespace xbee_sim
