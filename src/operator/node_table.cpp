#include "node_table.h"

#include "safe_text.h"
#include "xbee_api.h"

#include <cstdint>
#include <cstdio>

void print_node_table(const NodeRecord* nodes, std::size_t count) {
    if (count == 0) {
        std::puts("no node answered the discovery");
        return;
    }
    std::printf("%-16s  %-6s  %-20s  %-11s  %-6s  %s\n", "64-bit", "16-bit", "NI", "device type",
                "parent", "signal");
    for (std::size_t i = 0; i < count; ++i) {
        const NodeRecord& node = nodes[i];
        for (std::uint8_t byte : node.address64) {
            std::printf("%02X", byte);
        }
        std::printf("  %02X%02X    ", node.address16[0], node.address16[1]);
        const auto* ni = reinterpret_cast<const char*>(node.ni);
        print_unambiguous(stdout, ni, node.ni_length);
        for (std::size_t w = unambiguous_width(ni, node.ni_length); w < longest_identifier; ++w) {
            std::putchar(' ');
        }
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
