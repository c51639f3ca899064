#include "frame_table.h"

Bytes data_of(const Bytes& frame) {
    return Bytes(frame.begin() + 3, frame.end() - 1);
}
