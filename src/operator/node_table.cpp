#include "node_table.h"

#include "safe_text.h"
#include "xbee_api.h"

#include <cstdint>
#include <cstdio>

std::size_t identifier_column(std::size_t widest, const std::uint8_t* ni, std::size_t length) {
    const std::size_t width = unambiguous_width(reinterpret_cast<const char*>(ni), length);
    return width > widest ? width : widest;
}

void print_identifier(const std::uint8_t* ni, std::size_t length, std::size_t column) {
    const auto* text = reinterpret_cast<const char*>(ni);
    print_unambiguous(stdout, text, length);
    for (std::size_t w = unambiguous_width(text, length); w < column; ++w) {
        std::putchar(' ');
    }
}

void print_node_table(const NodeRecord* nodes, std::size_t count) {
    if (count == 0) {
        std::puts("no node answered the discovery");
        return;
    }
    std::size_t column = longest_identifier;
    for (std::size_t i = 0; i < count; ++i) {
        column = identifier_column(column, nodes[i].ni, nodes[i].ni_length);
    }
    std::printf("%-16s  %-6s  %-*s  %-11s  %-6s  %s\n", "64-bit", "16-bit",
                static_cast<int>(column), "NI", "device type", "parent", "signal");
    for (std::size_t i = 0; i < count; ++i) {
        const NodeRecord& node = nodes[i];
        for (std::uint8_t byte : node.address64) {
            std::printf("%02X", byte);
        }
        std::printf("  %02X%02X    ", node.address16[0], node.address16[1]);
        print_identifier(node.ni, node.ni_length, column);
        const char* type = device_type_text(node.device_type);
        std::printf("  %-11s  %02X%02X    ", *type != '\0' ? type : "unknown", node.parent[0],
                    node.parent[1]);
        if (node.has_rssi) {
            std::printf("-%u dBm\n", node.rssi);
        } else {
            std::puts("-");
        }
    }
}
