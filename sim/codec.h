// API frames as the simulated radios read and write them: AP=1, and AP=2,
// where 0x7E, 0x7D, 0x11 and 0x13 after the start delimiter travel as 0x7D
// followed by the byte XOR 0x20.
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

// Wraps frame data (API identifier first) in delimiter, length and checksum;
// escaped for AP=2.
Bytes encode_frame(const Bytes& frame_data, bool escaped = false);

// Reads frames out of a byte stream. Bytes before a start delimiter are
// skipped; a frame whose checksum fails is dropped whole, as a radio drops it.
class FrameReader {
  public:
    // True when the byte completes an intact frame; frame() then holds its data.
    bool push(std::uint8_t byte);
    const Bytes& frame() const { return done_; }
    void reset();
    // AP=2: escape pairs are undone, and a bare 0x7E always starts a frame.
    void set_escaped(bool escaped) { escaped_ = escaped; }

    // Frames dropped for a bad checksum since construction.
    std::size_t dropped() const { return dropped_; }

  private:
    enum class State { hunt, length_high, length_low, data, checksum };
    bool take(std::uint8_t byte);
    State state_ = State::hunt;
    bool escaped_ = false;
    bool escape_next_ = false;
    std::size_t length_ = 0;
    Bytes data_;
    Bytes done_;
    std::size_t dropped_ = 0;
};

// All frames found in a buffer, as frame data.
std::vector<Bytes> decode_frames(const Bytes& stream, bool escaped = false);

// Big-endian fields.
void put_be(Bytes& out, std::uint64_t value, std::size_t width);
std::uint64_t get_be(const Bytes& in, std::size_t offset, std::size_t width);
// Little-endian fields, as ZDO and ZCL payloads carry them; bytes past the
// end read as 0.
void put_le(Bytes& out, std::uint64_t value, std::size_t width);
std::uint64_t get_le(const Bytes& in, std::size_t offset, std::size_t width);

} // namespace xbee_sim
