// API mode 2 framing: after the start delimiter, each 0x7E, 0x7D, 0x11 and
// 0x13 travels as 0x7D followed by the byte XOR 0x20. The link layer keeps
// what it counts, bounds and dumps in wire bytes; the checksum verdict and
// the decoders see a frame's unescaped copy.
#pragma once

#include <cstddef>
#include <cstdint>

// 1 (no escaping, the default) or 2.
extern int api_mode;

inline constexpr std::uint8_t escape_mark = 0x7D;
inline constexpr std::uint8_t escape_flip = 0x20;

// The unescaped copy of the frame that the verdict and the decoders see in
// API mode 2; as large as the receive buffer.
inline constexpr std::size_t unescaped_frame_size = 512;
extern std::uint8_t unescaped_frame[unescaped_frame_size];
// How many bytes of unescaped_frame the last unescaped frame filled; past
// them lie an earlier frame's bytes, so no reader looks further.
extern std::size_t unescaped_frame_held;

// Whether this byte is escaped on the wire (never the leading delimiter).
bool needs_escape(std::uint8_t byte);

// Writes the n bytes of frame, from its delimiter on, escaped into out;
// returns the wire size, or 0 when it would not fit in room bytes.
std::size_t escape_frame(const std::uint8_t* frame, std::size_t n, std::uint8_t* out,
                         std::size_t room);

struct WireFrame {
    bool whole;       // every byte up to the checksum has arrived
    std::size_t wire; // wire bytes it spans (so far, when not whole)
    std::size_t size; // unescaped bytes written to out
};

// Unescapes the frame whose delimiter is wire[0], out of the `available`
// wire bytes, into out (room bytes; a longer frame is never whole): up to
// its checksum, as its length field says. An escape mark as the last byte
// available waits for its partner. A start delimiter inside the frame, even
// after an escape mark, ends it unfinished (whole false, wire up to that
// delimiter).
WireFrame unescape_frame(const std::uint8_t* wire, std::size_t available, std::uint8_t* out,
                         std::size_t room);

// The bytes of a frame (delimiter to checksum) as they go on the wire:
// escaped in API mode 2, as they are otherwise. Returns the wire size and
// points wire at them (frame itself, or a buffer of this module).
std::size_t wire_bytes(const std::uint8_t* frame, std::size_t n, const std::uint8_t*& wire);
