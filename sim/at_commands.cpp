#include "at_commands.h"

#include <array>

namespace xbee_sim {

namespace {

constexpr std::uint64_t values(std::initializer_list<int> list) {
    std::uint64_t mask = 0;
    for (int v : list) {
        mask |= std::uint64_t{1} << v;
    }
    return mask;
}

constexpr std::uint64_t any64 = ~std::uint64_t{0};
constexpr AtKind num = AtKind::number;
constexpr AtKind ro = AtKind::read_only;

// D0..D7 factory values differ per node (topology); listed here as 0.
// clang-format off
constexpr std::array<AtCommand, 56> table = {{
    {"SH", ro,  4, 0, 0xFFFFFFFF, 0, 0, false},
    {"SL", ro,  4, 0, 0xFFFFFFFF, 0, 0, false},
    {"MY", ro,  2, 0, 0xFFFF, 0, 0, false},
    {"MP", ro,  2, 0, 0xFFFF, 0, 0, false},
    {"OP", ro,  8, 0, any64, 0, 0, false},
    {"OI", ro,  2, 0, 0xFFFF, 0, 0, false},
    {"CH", ro,  1, 0, 0xFF, 0, 0, false},
    {"AI", ro,  1, 0, 0xFF, 0, 0, false},
    {"VR", ro,  2, 0, 0xFFFF, 0, 0, false},
    {"HV", ro,  2, 0, 0xFFFF, 0, 0, false},
    {"%V", ro,  2, 0, 0xFFFF, 0, 0, false},
    {"TP", ro,  2, 0, 0xFFFF, 0, 0, false},
    {"DB", ro,  1, 0, 0xFF, 0, 0, false},
    {"NP", ro,  2, 0, 0xFFFF, 0, 0, false},
    {"NI", AtKind::text, 20, 0, 0, 0, 0, false},
    {"KY", AtKind::write_only, 16, 0, 0, 0, 0, false},
    {"NK", AtKind::write_only, 16, 0, 0, 0, 0, false},
    {"ID", num, 8, 0, any64, 0, 0, false},
    {"NT", num, 1, 0x20, 0xFF, 0, 0x3C, false},
    {"NH", num, 1, 1, 0xFF, 0, 0x1E, false},
    {"AP", num, 1, 1, 2, 0, 1, false},
    {"AO", num, 1, 0, 3, values({0, 1, 3}), 0, false},
    {"DD", num, 4, 0, 0xFFFFFFFF, 0, 0x30000, false},
    {"NJ", num, 1, 0, 0xFF, 0, 0xFF, false},
    {"SC", num, 2, 1, 0xFFFF, 0, 0x1FFE, false},
    {"SD", num, 1, 0, 7, 0, 3, false},
    {"ZS", num, 1, 0, 2, 0, 0, false},
    {"EE", num, 1, 0, 1, 0, 0, false},
    {"EO", num, 1, 0, 0xFF, 0, 0, false},
    {"PL", num, 1, 0, 4, 0, 4, false},
    {"PM", num, 1, 0, 1, 0, 1, false},
    {"BD", num, 4, 0, 7, 0, 3, false},
    {"NB", num, 1, 0, 3, 0, 0, false},
    {"SB", num, 1, 0, 1, 0, 0, false},
    {"DH", num, 4, 0, 0xFFFFFFFF, 0, 0, false},
    {"DL", num, 4, 0, 0xFFFFFFFF, 0, 0, false},
    {"D0", num, 1, 0, 5, values({0, 1, 2, 3, 4, 5}), 0, false},
    {"D1", num, 1, 0, 5, values({0, 2, 3, 4, 5}), 0, false},
    {"D2", num, 1, 0, 5, values({0, 2, 3, 4, 5}), 0, false},
    {"D3", num, 1, 0, 5, values({0, 2, 3, 4, 5}), 0, false},
    {"D4", num, 1, 0, 5, values({0, 3, 4, 5}), 0, false},
    {"D5", num, 1, 0, 5, values({0, 1, 3, 4, 5}), 0, false},
    {"D6", num, 1, 0, 5, values({0, 1, 3, 4, 5}), 0, false},
    {"D7", num, 1, 0, 7, values({0, 1, 3, 4, 5, 6, 7}), 0, false},
    {"P0", num, 1, 0, 5, values({0, 1, 3, 4, 5}), 1, false},
    {"P1", num, 1, 0, 5, values({0, 3, 4, 5}), 0, false},
    {"P2", num, 1, 0, 5, values({0, 3, 4, 5}), 0, false},
    {"IR", num, 2, 0x32, 0xFFFF, 0, 0, true},
    {"IC", num, 2, 0, 0xFFFF, 0, 0, false},

    {"CB", AtKind::exec, 0, 0, 0, 0, 0, false},
    {"ND", AtKind::exec, 0, 0, 0, 0, 0, false},
    {"FR", AtKind::exec, 0, 0, 0, 0, 0, false},
    {"WR", AtKind::exec, 0, 0, 0, 0, 0, false},
    {"AC", AtKind::exec, 0, 0, 0, 0, 0, false},
    {"RE", AtKind::exec, 0, 0, 0, 0, 0, false},
    {"IS", AtKind::exec, 0, 0, 0, 0, 0, false},
}};
// clang-format on

} // namespace

const AtCommand* find_at_command(const std::string& name) {
    for (const AtCommand& c : table) {
        if (name == c.name) {
            return &c;
        }
    }
    return nullptr;
}

bool at_value_ok(const AtCommand& command, std::uint64_t value) {
    if (command.zero_off && value == 0) {
        return true;
    }
    if (value < command.min || value > command.max) {
        return false;
    }
    return command.allowed == 0 || (command.allowed >> value & 1) != 0;
}

} // namespace xbee_sim

namespace xbee_sim {
std::size_t at_command_count() {
    return table.size();
}
const AtCommand& at_command(std::size_t index) {
    return table[index];
}
} // namespace xbee_sim
