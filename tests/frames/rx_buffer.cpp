#include "rx_buffer.h"

#include "capture.h"
#include "ftdi.h"
#include "xbee_api.h"

#include <cstring>

void RxBuffer::SetUp() {
    std::memset(rs232_in, 0, sizeof rs232_in);
}

void fill_rs232_in(std::size_t from, std::size_t to, std::uint8_t value) {
    for (std::size_t i = from; i < to && i < rs232_in_size; ++i) {
        rs232_in[i] = value;
    }
}

void place(const Bytes& bytes, std::size_t at) {
    for (std::size_t i = 0; i < bytes.size() && at + i < rs232_in_size; ++i) {
        rs232_in[at + i] = bytes[i];
    }
}

std::string decode(Decoder decoder, const Bytes& frame, std::size_t at) {
    place(frame, at);
    frame_bytes_held = at < rs232_in_size ? rs232_in_size - at : 0;
    return captured([&] { decoder(rs232_in + at); });
}

std::string decode_held(Decoder decoder, std::size_t held) {
    frame_bytes_held = held;
    return captured([&] { decoder(rs232_in); });
}

Bytes counting_frame(std::uint8_t api_id, unsigned L) {
    Bytes frame = {0x7E, 0x00, static_cast<std::uint8_t>(L), api_id};
    const Bytes rest = offsets(4, L + 2);
    frame.insert(frame.end(), rest.begin(), rest.end());
    frame.push_back(0xC5); // checksum, not looked at by the decoders
    frame.push_back(0xEE); // the byte after the frame
    return frame;
}

Bytes offsets(unsigned first, unsigned last) {
    Bytes out;
    for (unsigned offset = first; offset <= last; ++offset) {
        out.push_back(static_cast<std::uint8_t>(offset));
    }
    return out;
}
