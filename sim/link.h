// The serial line between the coordinator and the FTDI chip, the chip's
// latency timer, and the driver's receive queue on the host side.
// Times are microseconds on the network's own clock.
#pragma once

#include "codec.h"
#include "timing.h"

#include <cstdint>
#include <deque>
#include <utility>
#include <vector>

namespace xbee_sim {

class SerialLink {
  public:
    static constexpr std::uint64_t never = ~std::uint64_t{0};

    // The latency timer starts running at t_us; both queues empty. The timer's
    // period is the chip's and stays.
    void reset(std::uint64_t t_us);
    // The chip's latency timer, in milliseconds: it starts again at t_us with
    // this period.
    void set_latency(std::uint32_t ms, std::uint64_t t_us);
    std::uint32_t latency() const { return static_cast<std::uint32_t>(latency_us_ / 1000); }
    // When host and radio disagree on the line (matched false) nothing passes.
    void set_line(bool matched, std::uint32_t baud) {
        matched_ = matched;
        baud_ = baud;
    }
    bool matched() const { return matched_; }

    // Bytes the radio sends from t_us on, one after the other at the line's
    // rate; dropped whole when its serial transmit buffer cannot take them.
    void radio_send(const Bytes& bytes, std::uint64_t t_us);
    // The radio's power-up bytes, sent as the adapter opened. They join the
    // host's queue (ahead of anything later) at settle_preload(), and only
    // when the line matches by then: the radio starts up on the line the host
    // goes on to set, so at another speed they are noise and lost.
    void preload(const Bytes& bytes);
    void settle_preload();
    // The driver's queue empties, as a port does when it is opened.
    void drop_received() { host_queue_.clear(); }
    // When each byte the host writes at t_us reaches the radio.
    std::vector<std::uint64_t> host_send(std::size_t count, std::uint64_t t_us);
    // Bytes the host wrote that have not reached the radio by t_us.
    std::size_t host_backlog(std::uint64_t t_us) const;
    // Microseconds from t_us until the host's backlog is down to `bytes`.
    std::uint64_t host_backlog_falls_to(std::size_t bytes, std::uint64_t t_us) const;

    // Hands the host whatever the chip has sent by now_us.
    void advance(std::uint64_t now_us);
    std::size_t readable() const { return host_queue_.size(); }
    std::size_t read(std::uint8_t* data, std::size_t max);
    // When the chip next hands bytes to the host, or never.
    std::uint64_t next_transfer() const;

  private:
    std::uint64_t byte_end(std::uint64_t start, std::size_t index) const;
    std::uint64_t transfer_time(std::size_t* count) const;

    bool matched_ = true;
    std::uint64_t baud_ = 9600;
    std::uint64_t latency_us_ = std::uint64_t{timing::latency_timer} * 1000;
    std::uint64_t origin_us_ = 0;
    std::uint64_t radio_line_free_ = 0;
    std::uint64_t host_line_free_ = 0;
    std::deque<std::pair<std::uint64_t, std::uint8_t>> in_chip_; // (time complete, byte)
    std::deque<std::uint8_t> host_queue_;
    Bytes preloaded_;
};

} // namespace xbee_sim
