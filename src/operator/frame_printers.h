// The frame types the core has no decoder for, printed field by field in the
// core's manner: 0x91 (explicit receive) and 0xA1 (route record).
#pragma once

#include <cstdint>

// Takes the whole frame, delimiter to checksum; false for a type it has no
// printer for either.
bool decode_other_frame(const std::uint8_t* frame);
