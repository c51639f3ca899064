// A node as a discovery answer (0x88 or 0x97 to ND) or a node identification
// (0x95) describes it, read from the answer's bytes.
#pragma once

#include <cstddef>
#include <cstdint>

// The longest node identifier a radio takes.
inline constexpr std::size_t longest_identifier = 20;
// The nodes a discovery keeps, and room for any identifier a radio sends
// (shown escaped when it is longer than longest_identifier).
inline constexpr std::size_t max_nodes = 256;
inline constexpr std::size_t kept_identifier = 32;

// ni points into the bytes it was read from.
struct NodeRecord {
    std::uint8_t address64[8];
    std::uint8_t address16[2];
    std::uint8_t parent[2];
    const std::uint8_t* ni;
    std::size_t ni_length;
    std::uint8_t device_type;
    std::uint8_t status; // of an answer to ND; a node identification's source event
    std::uint16_t profile, manufacturer;
    bool has_rssi;
    std::uint8_t rssi; // -dBm
};

// Reads the n bytes of an answer to ND, or of a node identification from its
// 16-bit address on; false when they are cut short.
bool read_node_record(const std::uint8_t* data, std::size_t n, NodeRecord& node);
