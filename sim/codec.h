// API frames (AP=1, no escaping) as the simulated radios read and write them.
// Kept apart from the terminal's own frame code on purpose: the simulator is
// an independent check of what the terminal sends and how it reads answers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace xbee_sim {

using Bytes = std::vector<std::uint8_t>;

inline constexpr std::uint8_t start_delimiter = 0x7E;

// 0xFF minus the 8-bit sum of the frame data.
std::uint8_t frame_checksum(const Bytes& frame_data);

// Wraps frame data (API identifier first) in delimiter, length and checksum.
Bytes encode_frame(const Bytes& frame_data);

// Reads frames out of a byte stream. Bytes before a start delimiter are
// skipped; a frame whose checksum fails is dropped whole, as a radio drops it.
class FrameReader {
  public:
    // True when the byte completes an intact frame; frame() then holds its data.
    bool push(std::uint8_t byte);
    const Bytes& frame() const { return done_; }
    void reset();

    // Frames dropped for a bad checksum since construction.
    std::size_t dropped() const { return dropped_; }

  private:
    enum class State { hunt, length_high, length_low, data, checksum };
    State state_ = State::hunt;
    std::size_t length_ = 0;
    Bytes data_;
    Bytes done_;
    std::size_t dropped_ = 0;
};

// All frames found in a buffer, as frame data.
std::vector<Bytes> decode_frames(const Bytes& stream);

// Big-endian fields.
void put_be(Bytes& out, std::uint64_t value, std::size_t width);
std::uint64_t get_be(const Bytes& in, std::size_t offset, std::size_t width);

} // namespace xbee_sim
