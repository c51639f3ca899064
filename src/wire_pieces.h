// How received wire bytes split into pieces: frames whose bytes all arrived,
// a frame whose rest has yet to arrive, and bytes before the next start
// delimiter, which belong to no frame. The receive loop and discovery both
// read the line through it.
#pragma once

#include <cstdint>

enum class Piece { frame, cut, noise };
struct Span {
    std::uint32_t at;
    std::uint32_t size;
    Piece kind;
};

// The piece that begins at `at`, one of the first `received` bytes of wire.
// A start delimiter begins a frame when the length's high byte, every
// frame's 0, follows it or has yet to arrive. In API mode 2 a frame's extent
// is found by unescaping it into unescaped_frame; a start delimiter inside
// it ends it unfinished, a cut piece that is not the last.
Span piece_at(const std::uint8_t* wire, std::uint32_t at, std::uint32_t received);

// The frame a whole piece of wire holds: in place, or in API mode 2 its
// unescaped copy in unescaped_frame (unescaped_frame_held set).
const std::uint8_t* frame_in(const std::uint8_t* wire, const Span& piece);

// The same, with the count of bytes held from its delimiter on: in place,
// every byte of wire that arrived from there; its unescaped copy's otherwise.
struct HeldFrame {
    const std::uint8_t* bytes;
    std::uint32_t held;
};
HeldFrame held_frame_in(const std::uint8_t* wire, const Span& piece, std::uint32_t received);
