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

Bytes encode_frame(const Bytes& frame_data) {
    Bytes out;
    out.reserve(frame_data.size() + 4);
    out.push_back(start_delimiter);
    put_be(out, frame_data.size(), 2);
    out.insert(out.end(), frame_data.begin(), frame_data.end());
    out.push_back(frame_checksum(frame_data));
    return out;
}

void FrameReader::reset() {
    state_ = State::hunt;
    length_ = 0;
    data_.clear();
}

bool FrameReader::push(std::uint8_t byte) {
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

std::vector<Bytes> decode_frames(const Bytes& stream) {
    FrameReader reader;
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

} // namespace xbee_sim
