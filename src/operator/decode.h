// Values an operator wants from a frame, in words and units, printed after
// the field-by-field printout as lines that begin with "= ". Also the frame
// types that have no decoder in the core, field by field.
#pragma once

#include <cstddef>
#include <cstdint>

// A node as a discovery answer (0x88 or 0x97 to ND) or a node identification
// (0x95) describes it; ni points into the frame it was read from.
struct NodeRecord {
    std::uint8_t address64[8];
    std::uint8_t address16[2];
    std::uint8_t parent[2];
    const std::uint8_t* ni;
    std::size_t ni_length;
    std::uint8_t device_type;
    bool has_rssi;
    std::uint8_t rssi; // -dBm
};

// Reads the data of an answer to ND (n bytes); false when it is cut short.
bool read_node_record(const std::uint8_t* data, std::size_t n, NodeRecord& node);

// Both take the whole frame, delimiter to checksum. decode_values prints the
// added lines, nothing for a frame or command without a row;
// decode_other_frame prints a frame type the core has no decoder for and
// returns false when it has none either.
bool decode_values(const std::uint8_t* frame);
bool decode_other_frame(const std::uint8_t* frame);

// Hooks both into the receive path.
void decode_enable();
