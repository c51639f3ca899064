// The Explicit Addressing Command frame (0x11): a transmit request that names
// endpoints, cluster and profile, as ZDO requests need. An operator-side
// builder beside the core's three, into a buffer of the caller's.
#pragma once

#include "api_frames.h"

#include <cstddef>
#include <cstdint>

struct ExplicitRequest {
    std::uint8_t frame_id; // 0: no transmit status
    std::uint64_t address64;
    std::uint16_t address16; // 0xFFFE when unknown
    std::uint8_t source_endpoint, destination_endpoint;
    std::uint16_t cluster, profile;
    std::uint8_t radius;  // 0: the radio's NH
    std::uint8_t options; // transmit options, as 0x10's
    const std::uint8_t* data;
    std::size_t size;
};

// Header bytes of the frame data before the payload: type, frame ID,
// addresses, endpoints, cluster, profile, radius and options.
inline constexpr std::size_t explicit_header = frame_field::explicit_request::data - frame_type_at;

// Writes the whole frame, delimiter to checksum, unescaped; returns its size,
// or 0 when it would not fit in room bytes or its length in one byte.
std::size_t build_explicit_frame(const ExplicitRequest& request, std::uint8_t* out,
                                 std::size_t room);
