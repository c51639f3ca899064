// Values an operator wants from a frame, in words and units, printed after
// the field-by-field printout as lines that begin with "= ".
#pragma once

#include <cstdint>

// Takes the whole frame, delimiter to checksum, and prints the added lines;
// nothing for a frame or command without a row.
bool decode_values(const std::uint8_t* frame);

// Hooks the added lines and the printers of frame_printers.h into the
// receive path.
void decode_enable();
