#include "codec.h"

namespace xbee_sim {

namespace {
// Longer than any frame a ZB radio takes; a larger length is line noise.
constexpr std::size_t longest_frame_data = 300;
} // namespace

std::uint8_t frame_checksum(const Bytes& frame_data) {
    std::uint8_t sum = 0;
    for (std::uint8_t b : frame_data) {
        sum = static_cast<std::uint8_t>(sum + b);
    }
    return static_cast<std::uint8_t>(0xFF - sum);
}

namespace {
constexpr std::uint8_t escape = 0x7D;
constexpr std::uint8_t escape_xor = 0x20;

bool needs_escape(std::uint8_t b) {
    return b == start_delimiter || b == escape || b == 0x11 || b == 0x13; // and XON, XOFF
}
} // namespace

Bytes encode_frame(const Bytes& frame_data, bool escaped) {
    Bytes plain;
    plain.reserve(frame_data.size() + 3);
    put_be(plain, frame_data.size(), 2);
    plain.insert(plain.end(), frame_data.begin(), frame_data.end());
    plain.push_back(frame_checksum(frame_data));
    Bytes out = {start_delimiter};
    out.reserve(plain.size() * (escaped ? 2 : 1) + 1);
    for (std::uint8_t b : plain) {
        if (escaped && needs_escape(b)) {
            out.push_back(escape);
            out.push_back(static_cast<std::uint8_t>(b ^ escape_xor));
        } else {
            out.push_back(b);
        }
    }
    return out;
}

void FrameReader::reset() {
    state_ = State::hunt;
    length_ = 0;
    data_.clear();
    escape_next_ = false;
}

bool FrameReader::push(std::uint8_t byte) {
    if (!escaped_) {
        return take(byte);
    }
    if (byte == start_delimiter) {
        reset();
        state_ = State::length_high;
        return false;
    }
    if (byte == escape) {
        escape_next_ = true;
        return false;
    }
    if (escape_next_) {
        escape_next_ = false;
        byte = static_cast<std::uint8_t>(byte ^ escape_xor);
    }
    if (state_ == State::hunt) {
        return false; // only a bare delimiter starts a frame
    }
    return take(byte);
}

bool FrameReader::take(std::uint8_t byte) {
    switch (state_) {
    case State::hunt:
        if (byte == start_delimiter) {
            state_ = State::length_high;
        }
        return false;
    case State::length_high:
        length_ = static_cast<std::size_t>(byte) << 8;
        state_ = State::length_low;
        return false;
    case State::length_low:
        length_ |= byte;
        data_.clear();
        state_ = (length_ == 0 || length_ > longest_frame_data) ? State::hunt : State::data;
        return false;
    case State::data:
        data_.push_back(byte);
        if (data_.size() == length_) {
            state_ = State::checksum;
        }
        return false;
    case State::checksum:
        state_ = State::hunt;
        if (byte != frame_checksum(data_)) {
            ++dropped_;
            return false;
        }
        done_ = data_;
        return true;
    }
    return false;
}

std::vector<Bytes> decode_frames(const Bytes& stream, bool escaped) {
    FrameReader reader;
    reader.set_escaped(escaped);
    std::vector<Bytes> frames;
    for (std::uint8_t b : stream) {
        if (reader.push(b)) {
            frames.push_back(reader.frame());
        }
    }
    return frames;
}

void put_be(Bytes& out, std::uint64_t value, std::size_t width) {
    for (std::size_t i = width; i-- > 0;) {
        out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    }
}

std::uint64_t get_be(const Bytes& in, std::size_t offset, std::size_t width) {
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < width && offset + i < in.size(); ++i) {
        value = (value << 8) | in[offset + i];
    }
    return value;
}

void put_le(Bytes& out, std::uint64_t value, std::size_t width) {
    for (std::size_t i = 0; i < width; ++i) {
        out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    }
}

std::uint64_t get_le(const Bytes& in, std::size_t offset, std::size_t width) {
    std::uint64_t value = 0;
    for (std::size_t i = width; i-- > 0;) {
        value = (value << 8) | (offset + i < in.size() ? in[offset + i] : 0);
    }
    return value;
}

} // namespace xbee_sim
