#include "api_escape.h"

#include "xbee_api.h"

int api_mode = 1;
std::uint8_t unescaped_frame[unescaped_frame_size];
std::size_t unescaped_frame_held = 0;

namespace {

// The longest request escaped, every byte after the delimiter doubled.
std::uint8_t escaped_request[2 * api_cmd_size];

} // namespace

bool needs_escape(std::uint8_t byte) {
    return byte == start_delimiter || byte == escape_mark || byte == 0x11 || byte == 0x13;
}

std::size_t escape_frame(const std::uint8_t* frame, std::size_t n, std::uint8_t* out,
                         std::size_t room) {
    std::size_t w = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const bool escaped = i != 0 && needs_escape(frame[i]);
        if (w + (escaped ? 2 : 1) > room) {
            return 0;
        }
        if (escaped) {
            out[w++] = escape_mark;
            out[w++] = static_cast<std::uint8_t>(frame[i] ^ escape_flip);
        } else {
            out[w++] = frame[i];
        }
    }
    return w;
}

WireFrame unescape_frame(const std::uint8_t* wire, std::size_t available, std::uint8_t* out,
                         std::size_t room) {
    WireFrame f{false, 0, 0};
    if (available == 0 || room == 0) {
        return f;
    }
    out[f.size++] = wire[f.wire++];
    // Delimiter and length, then L bytes of frame data and the checksum.
    std::size_t size = frame_overhead;
    while (f.size < size && f.size < room) {
        if (f.wire == available || wire[f.wire] == start_delimiter) {
            return f;
        }
        std::uint8_t byte = wire[f.wire];
        if (byte == escape_mark) {
            if (f.wire + 1 == available) {
                return f; // its partner is still on the way
            }
            if (wire[f.wire + 1] == start_delimiter) {
                ++f.wire;
                return f;
            }
            byte = static_cast<std::uint8_t>(wire[f.wire + 1] ^ escape_flip);
            ++f.wire;
        }
        ++f.wire;
        out[f.size++] = byte;
        if (f.size == 3) {
            size = (static_cast<std::size_t>(out[1]) << 8 | out[2]) + frame_overhead;
        }
    }
    f.whole = f.size == size;
    return f;
}

std::size_t wire_bytes(const std::uint8_t* frame, std::size_t n, const std::uint8_t*& wire) {
    wire = frame;
    if (api_mode != 2) {
        return n;
    }
    const std::size_t size = escape_frame(frame, n, escaped_request, sizeof escaped_request);
    if (size == 0) {
        return n; // longer than any request: sent as it is
    }
    wire = escaped_request;
    return size;
}
