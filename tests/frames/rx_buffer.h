// Frames placed in the receive buffer the way the receive loop hands them to
// the decoders.
#pragma once

#include "hex.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <string>

using Decoder = void (*)(const std::uint8_t*);

// Each test starts from a receive buffer of zeros, so that what a decoder
// reads past its frame is known.
class RxBuffer : public testing::Test {
  protected:
    void SetUp() override;
};

// Sets rs232_in[from, to) to value.
void fill_rs232_in(std::size_t from, std::size_t to, std::uint8_t value);
// Copies bytes into rs232_in from index at on; what would lie past its end is dropped.
void place(const Bytes& bytes, std::size_t at = 0);
// Places the frame and returns what the decoder prints for it, told that the
// buffer holds it up to its own end.
std::string decode(Decoder decoder, const Bytes& frame, std::size_t at = 0);
// What the decoder prints for the frame placed at the buffer's start, told
// that `held` bytes from there are the frame's.
std::string decode_held(Decoder decoder, std::size_t held);

// A frame of length L whose frame-data bytes after the API identifier hold
// their own offset (mod 256), so that a dump shows which offsets it covers;
// a checksum and one byte after the frame follow.
Bytes counting_frame(std::uint8_t api_id, unsigned L);
// The values first..last (mod 256), as counting_frame holds them at those offsets.
Bytes offsets(unsigned first, unsigned last);
