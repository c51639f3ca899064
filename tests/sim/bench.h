// Drives the simulated network on a millisecond counter, reading whatever
// becomes readable at each tick and splitting it into frames with the
// simulator's codec.
#pragma once

#include "codec.h"
#include "hex.h"
#include "network.h"

#include <cstdint>
#include <string>
#include <vector>

struct Arrival {
    std::uint32_t tick; // ms after the last send when the frame's last byte became readable
    Bytes frame;        // frame data, API identifier first
};

// A frame expected no sooner than `from` and no later than `to` ms after the send.
struct Expect {
    std::uint32_t from, to;
    Bytes frame;
};

class Bench {
  public:
    // The network is powered up at tick `start`; its boot frames are read.
    // With zcl_devices, the two devices of other makers join it too.
    explicit Bench(std::uint32_t start = 1000, bool zcl_devices = false);

    void send(const Bytes& frame_data);         // one frame, envelope added
    void send_raw(const Bytes& bytes);          // bytes as they stand
    std::vector<Arrival> run(std::uint32_t ms); // ticks relative to the last send
    void line(std::uint32_t baud, std::uint8_t bits, std::uint8_t stop, std::uint8_t parity);
    // Frames both ways in API mode 2 from now on.
    void escape(bool on);

    std::uint32_t now = 0;
    std::uint32_t sent_at = 0;
    std::vector<Bytes> boot;
    xbee_sim::Network network;

  private:
    xbee_sim::FrameReader reader_;
    bool escaped_ = false;
};

// Every frame arrived, in order, each within its window, and nothing else.
testing::AssertionResult arrived_as(const std::vector<Expect>& expected,
                                    const std::vector<Arrival>& actual);
