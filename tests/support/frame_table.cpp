#include "frame_table.h"

#include <cstdint>

Bytes data_of(const Bytes& frame) {
    return Bytes(frame.begin() + 3, frame.end() - 1);
}

Bytes framed(const Bytes& frame_data) {
    Bytes frame = {0x7E, static_cast<std::uint8_t>(frame_data.size() >> 8),
                   static_cast<std::uint8_t>(frame_data.size())};
    std::uint8_t sum = 0;
    for (std::uint8_t byte : frame_data) {
        frame.push_back(byte);
        sum = static_cast<std::uint8_t>(sum + byte);
    }
    frame.push_back(static_cast<std::uint8_t>(0xFF - sum));
    return frame;
}
