#include "node_record.h"

#include <cstring>

namespace {

// The tail of a node record after its identifier: parent (2), device type,
// status or source event, profile (2), manufacturer (2), then DD (4) and
// RSSI (1), each optional.
constexpr std::size_t node_tail = 8;
constexpr std::size_t device_type_id = 4;

bool read_node_tail(const std::uint8_t* tail, std::size_t n, NodeRecord& node) {
    if (n < node_tail) {
        return false;
    }
    std::memcpy(node.parent, tail, 2);
    node.device_type = tail[2];
    node.status = tail[3];
    node.profile = static_cast<std::uint16_t>(tail[4] << 8 | tail[5]);
    node.manufacturer = static_cast<std::uint16_t>(tail[6] << 8 | tail[7]);
    const std::size_t extra = n - node_tail;
    node.has_rssi = extra == 1 || extra == device_type_id + 1;
    node.rssi = node.has_rssi ? tail[n - 1] : 0;
    return true;
}

// An identifier ends at its zero byte; returns its length, or n without one.
std::size_t identifier_length(const std::uint8_t* text, std::size_t n) {
    const void* zero = std::memchr(text, 0, n);
    return zero == nullptr
               ? n
               : static_cast<std::size_t>(static_cast<const std::uint8_t*>(zero) - text);
}

} // namespace

bool read_node_record(const std::uint8_t* data, std::size_t n, NodeRecord& node) {
    // MY (2), SH (4), SL (4), identifier ending in a zero byte, the tail.
    constexpr std::size_t head = 10;
    if (n < head + 1) {
        return false;
    }
    std::memcpy(node.address16, data, 2);
    std::memcpy(node.address64, data + 2, 8);
    node.ni = data + head;
    node.ni_length = identifier_length(node.ni, n - head);
    const std::size_t tail = head + node.ni_length + 1;
    return tail <= n && read_node_tail(data + tail, n - tail, node);
}
