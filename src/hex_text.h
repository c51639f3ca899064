// The terminal's hex: each byte as printf's "%X" gives it (no leading zero),
// taken from a table, which is what makes a dump cheap.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

struct HexCell {
    char text[3]; // the digits and a space
    std::uint8_t size;
};

inline constexpr std::array<HexCell, 256> hex_cells = [] {
    constexpr char digits[] = "0123456789ABCDEF";
    std::array<HexCell, 256> cells{};
    for (std::size_t byte = 0; byte < cells.size(); ++byte) {
        HexCell& cell = cells[byte];
        if (byte < 0x10) {
            cell = {{digits[byte], ' ', ' '}, 2};
        } else {
            cell = {{digits[byte >> 4], digits[byte & 0xF], ' '}, 3};
        }
    }
    return cells;
}();

// Writes the byte and a space at out, which has room for three characters;
// returns how many of them count.
inline std::size_t put_hex_spaced(char* out, std::uint8_t byte) {
    const HexCell& cell = hex_cells[byte];
    std::memcpy(out, cell.text, sizeof cell.text);
    return cell.size;
}
