#include "wire_pieces.h"

#include "api_escape.h"
#include "xbee_api.h"

namespace {

bool starts_frame(const std::uint8_t* wire, std::uint32_t at, std::uint32_t received) {
    return wire[at] == start_delimiter && (at + 1 == received || wire[at + 1] == 0);
}

Span escaped_piece_at(const std::uint8_t* wire, std::uint32_t at, std::uint32_t received) {
    const WireFrame f =
        unescape_frame(wire + at, received - at, unescaped_frame, unescaped_frame_size);
    if (f.whole) {
        return {at, static_cast<std::uint32_t>(f.wire), Piece::frame};
    }
    const std::uint32_t end = at + static_cast<std::uint32_t>(f.wire);
    const bool ended_by_delimiter = end < received && wire[end] == start_delimiter;
    return {at, ended_by_delimiter ? end - at : received - at, Piece::cut};
}

} // namespace

Span piece_at(const std::uint8_t* wire, std::uint32_t at, std::uint32_t received) {
    if (api_mode == 2 && starts_frame(wire, at, received)) {
        return escaped_piece_at(wire, at, received);
    }
    if (starts_frame(wire, at, received)) {
        if (at + 2 < received) {
            const std::uint32_t size = wire[at + 2] + frame_overhead;
            if (size <= received - at) {
                return {at, size, Piece::frame};
            }
        }
        return {at, received - at, Piece::cut};
    }
    std::uint32_t end = at + 1;
    while (end < received && !starts_frame(wire, end, received)) {
        ++end;
    }
    return {at, end - at, Piece::noise};
}

const std::uint8_t* frame_in(const std::uint8_t* wire, const Span& piece) {
    if (api_mode == 2) {
        unescaped_frame_held =
            unescape_frame(wire + piece.at, piece.size, unescaped_frame, unescaped_frame_size).size;
        return unescaped_frame;
    }
    return wire + piece.at;
}

HeldFrame held_frame_in(const std::uint8_t* wire, const Span& piece, std::uint32_t received) {
    const std::uint8_t* bytes = frame_in(wire, piece);
    return {bytes,
            api_mode == 2 ? static_cast<std::uint32_t>(unescaped_frame_held) : received - piece.at};
}
