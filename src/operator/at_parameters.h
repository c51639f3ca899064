// What the console knows of the radio's AT parameters, from the XBee 3
// Zigbee user guide's AT command reference: one row per command with its
// name, group, width, range, factory default and kind, and the words for
// the values where a word says more than the number. The simulated radio
// keeps its own table of what it holds (sim/at_commands.*): this one is the
// console's knowledge, not the radio's.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

enum class ParameterKind : std::uint8_t {
    setting,    // read and written
    read_only,  // read only
    write_only, // written, never revealed (keys)
    action,     // carried out, no value (WR, AC, NR)
};

// How a number reads beside its hex: a unit and a scale.
enum class Unit : std::uint8_t { none, ms, ms10, ms100, s, minus_dbm, mv };

struct AtParameter {
    char command[3];
    const char* name;
    const char* group;
    std::uint8_t width; // bytes of the value; the longest text for NI
    std::uint64_t min, max;
    std::uint64_t factory;
    ParameterKind kind;
    Unit unit;
    bool text;    // NI: characters, not a number
    bool network; // changing it can take the node off its network
};

// Every parameter, in the guide's order of groups.
std::size_t at_parameter_count();
const AtParameter& at_parameter(std::size_t index);
// Null for a command the table does not have.
const AtParameter* find_at_parameter(const char* command);

// Whether the console asks a radio for it.
constexpr bool readable(const AtParameter& p) {
    return p.kind == ParameterKind::setting || p.kind == ParameterKind::read_only;
}

// What value means in words ("API", "9600", "cyclic sleep", "-40 dBm"), into
// out (room bytes); empty when nothing more than the number is known.
void meaning_of(const AtParameter& p, std::uint64_t value, char* out, std::size_t room);
