#include "explicit_frame.h"

#include "xbee_api.h"

namespace {

// API frames are big-endian.
std::size_t put_be(std::uint8_t* out, std::uint64_t value, std::size_t width) {
    for (std::size_t i = 0; i < width; ++i) {
        out[i] = static_cast<std::uint8_t>(value >> (8 * (width - 1 - i)));
    }
    return width;
}

} // namespace

std::size_t build_explicit_frame(const ExplicitRequest& r, std::uint8_t* out, std::size_t room) {
    const std::size_t length = explicit_header + r.size;
    // The core's checksum reads a one-byte length; nothing here is longer.
    if (length > 0xFF || length + frame_overhead > room) {
        return 0;
    }
    std::size_t at = 0;
    out[at++] = start_delimiter;
    at += put_be(out + at, length, 2);
    out[at++] = api_explicit_request;
    out[at++] = r.frame_id;
    at += put_be(out + at, r.address64, 8);
    at += put_be(out + at, r.address16, 2);
    out[at++] = r.source_endpoint;
    out[at++] = r.destination_endpoint;
    at += put_be(out + at, r.cluster, 2);
    at += put_be(out + at, r.profile, 2);
    out[at++] = r.radius;
    out[at++] = r.options;
    for (std::size_t i = 0; i < r.size; ++i) {
        out[at++] = r.data[i];
    }
    out[at] = checksum(out);
    return at + 1;
}
