#include "link.h"

#include "timing.h"

#include <algorithm>

namespace xbee_sim {

void SerialLink::reset(std::uint64_t t_us) {
    origin_us_ = t_us;
    radio_line_free_ = t_us;
    host_line_free_ = t_us;
    in_chip_.clear();
    host_queue_.clear();
    preloaded_.clear();
}

void SerialLink::set_latency(std::uint32_t ms, std::uint64_t t_us) {
    latency_us_ = std::uint64_t{ms == 0 ? 1 : ms} * 1000;
    origin_us_ = t_us;
}

std::uint64_t SerialLink::byte_end(std::uint64_t start, std::size_t index) const {
    // Exact per byte, so that long streams do not drift from the line's rate.
    return start + (index + 1) * timing::bits_per_byte * 1000000 / baud_;
}

void SerialLink::radio_send(const Bytes& bytes, std::uint64_t t_us) {
    // User guide, "Serial buffers": a packet that does not fit the serial
    // transmit buffer is dropped whole.
    if (!matched_ || bytes.empty() ||
        in_chip_.size() + bytes.size() > timing::radio_transmit_buffer) {
        return;
    }
    const std::uint64_t start = std::max(t_us, radio_line_free_);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        in_chip_.emplace_back(byte_end(start, i), bytes[i]);
    }
    radio_line_free_ = in_chip_.back().first;
}

void SerialLink::preload(const Bytes& bytes) {
    preloaded_.insert(preloaded_.end(), bytes.begin(), bytes.end());
}

void SerialLink::settle_preload() {
    if (preloaded_.empty()) {
        return;
    }
    if (matched_) {
        const std::size_t cap = timing::receive_queue;
        const std::size_t room = cap - std::min(host_queue_.size(), cap);
        const std::size_t n = std::min(room, preloaded_.size());
        host_queue_.insert(host_queue_.begin(), preloaded_.begin(),
                           preloaded_.begin() + static_cast<std::ptrdiff_t>(n));
    }
    preloaded_.clear();
}

std::vector<std::uint64_t> SerialLink::host_send(std::size_t count, std::uint64_t t_us) {
    std::vector<std::uint64_t> arrivals;
    const std::uint64_t start = std::max(t_us, host_line_free_);
    for (std::size_t i = 0; i < count; ++i) {
        arrivals.push_back(byte_end(start, i));
    }
    if (count > 0) {
        host_line_free_ = arrivals.back();
    }
    return arrivals;
}

std::size_t SerialLink::host_backlog(std::uint64_t t_us) const {
    if (host_line_free_ <= t_us) {
        return 0;
    }
    const std::uint64_t byte_us = timing::bits_per_byte * 1000000;
    return static_cast<std::size_t>(((host_line_free_ - t_us) * baud_ + byte_us - 1) / byte_us);
}

std::uint64_t SerialLink::host_backlog_falls_to(std::size_t bytes, std::uint64_t t_us) const {
    const std::uint64_t left_us = bytes * timing::bits_per_byte * 1000000 / baud_;
    return host_line_free_ > t_us + left_us ? host_line_free_ - t_us - left_us : 0;
}

// The chip sends a USB packet when its latency timer expires with bytes in
// hand, or at once when a packet's worth has gathered.
std::uint64_t SerialLink::transfer_time(std::size_t* count) const {
    if (in_chip_.empty()) {
        *count = 0;
        return never;
    }
    const std::uint64_t first = in_chip_.front().first;
    // Bytes that waited when the timer started again go at its first expiry.
    const std::uint64_t ticks =
        first < origin_us_ ? 1 : (first - origin_us_ + latency_us_ - 1) / latency_us_;
    const std::uint64_t tick = origin_us_ + ticks * latency_us_;
    if (in_chip_.size() >= timing::usb_packet_payload &&
        in_chip_[timing::usb_packet_payload - 1].first <= tick) {
        *count = timing::usb_packet_payload;
        return in_chip_[timing::usb_packet_payload - 1].first;
    }
    std::size_t n = 0;
    while (n < in_chip_.size() && in_chip_[n].first <= tick) {
        ++n;
    }
    *count = n;
    return tick;
}

void SerialLink::advance(std::uint64_t now_us) {
    for (;;) {
        std::size_t count = 0;
        if (transfer_time(&count) > now_us) {
            return;
        }
        for (std::size_t i = 0; i < count; ++i) {
            // A full queue loses what the chip cannot hand over.
            if (host_queue_.size() < timing::receive_queue) {
                host_queue_.push_back(in_chip_.front().second);
            }
            in_chip_.pop_front();
        }
    }
}

std::size_t SerialLink::read(std::uint8_t* data, std::size_t max) {
    const std::size_t n = std::min(max, host_queue_.size());
    std::copy_n(host_queue_.begin(), n, data);
    host_queue_.erase(host_queue_.begin(), host_queue_.begin() + static_cast<std::ptrdiff_t>(n));
    return n;
}

std::uint64_t SerialLink::next_transfer() const {
    std::size_t count = 0;
    return transfer_time(&count);
}

} // namespace xbee_sim
