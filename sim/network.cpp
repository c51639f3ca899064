#include "network.h"

#include "codec.h"
#include "link.h"
#include "timing.h"
#include "world.h"

#include <algorithm>
#include <functional>
#include <map>

namespace xbee_sim {

struct Network::Impl {
    bool started = false;
    bool powered = false;
    std::uint32_t last_ms = 0;
    std::uint64_t now_us = 0;
    // Equal times keep the order in which they were scheduled.
    std::multimap<std::uint64_t, std::function<void()>> events;
    SerialLink link;
    FrameReader reader;
    LineSettings host;
    LineSettings port;
    bool escaped = false; // the coordinator's AP is 2
    std::unique_ptr<World> world;
    SavedSettings saved;
    std::function<bool(const SavedSettings&)> written;
    int start_bd = -1;
    int start_ap = -1;
    std::unique_ptr<Mesh> generated; // null: the default network

    // Brings the network up to now_ms: everything due happens, in order.
    void catch_up(std::uint32_t now_ms) {
        if (!started) {
            started = true;
            last_ms = now_ms;
        }
        const std::uint32_t delta = now_ms - last_ms;
        if (delta < 0x80000000u) { // a clock that went backwards changes nothing
            now_us += std::uint64_t{delta} * 1000;
            last_ms = now_ms;
        }
        while (!events.empty() && events.begin()->first <= now_us) {
            auto action = std::move(events.begin()->second);
            events.erase(events.begin());
            action();
        }
        link.advance(now_us);
    }

    void match_line() {
        const bool matched = host.baud == port.baud && host.data_bits == 8 &&
                             host.stop_bits == port.stop_bits && host.parity == port.parity;
        link.set_line(matched, port.baud);
    }
};

Network::Network() : impl_(std::make_unique<Impl>()) {}
Network::~Network() = default;

void Network::power_up(std::uint32_t now_ms) {
    Impl& n = *impl_;
    n.catch_up(now_ms);
    n.events.clear();
    n.link.reset(n.now_us);
    n.reader.reset();
    n.host = LineSettings{};
    n.world = std::make_unique<World>(
        [&n](std::uint64_t t, const Bytes& frame_data) {
            // Framed as it leaves: a change of AP applies to what follows it.
            n.events.emplace(t, [&n, t, frame_data] {
                n.link.radio_send(encode_frame(frame_data, n.escaped), t);
            });
        },
        [&n](std::uint64_t t, std::function<void()> action) {
            n.events.emplace(t, std::move(action));
        },
        [&n](const World::Port& port) {
            n.port = port.line;
            n.escaped = port.escaped;
            n.reader.set_escaped(port.escaped);
            n.match_line();
        },
        n.saved, [&n] { return !n.written || n.written(n.saved); },
        n.generated ? *n.generated : default_mesh());
    // The radio boots as the host opens the adapter: its first frames wait
    // for the host to read them on the line it sets.
    const std::vector<Bytes> boot = n.world->power_up(n.now_us);
    if (n.start_bd >= 0 || n.start_ap >= 0) {
        n.world->start_port(n.start_bd, n.start_ap);
    }
    for (const Bytes& frame : boot) {
        n.link.preload(encode_frame(frame, n.escaped));
    }
    n.powered = true;
}

void Network::open_port(std::uint32_t now_ms) {
    Impl& n = *impl_;
    n.catch_up(now_ms);
    n.link.drop_received();
    n.reader.reset();
}

bool Network::powered() const {
    return impl_->powered;
}

void Network::set_radio_port(int bd, int ap) {
    impl_->start_bd = bd;
    impl_->start_ap = ap;
}

void Network::set_mesh(std::size_t extra, std::uint64_t seed, bool zcl_devices, bool xbee3) {
    impl_->generated =
        extra == 0 && !zcl_devices && !xbee3 ? nullptr : generate_mesh(extra, seed, zcl_devices);
    if (xbee3) {
        as_xbee3(*impl_->generated);
    }
}

const Mesh& Network::mesh() const {
    return impl_->generated ? *impl_->generated : default_mesh();
}

void Network::set_saved(const SavedSettings& saved) {
    impl_->saved = saved;
}

const SavedSettings& Network::saved() const {
    return impl_->saved;
}

void Network::on_write(std::function<bool(const SavedSettings&)> written) {
    impl_->written = std::move(written);
}

void Network::set_line(const LineSettings& line, std::uint32_t now_ms) {
    Impl& n = *impl_;
    n.catch_up(now_ms);
    n.host = line;
    n.match_line();
}

void Network::set_latency(std::uint32_t ms, std::uint32_t now_ms) {
    Impl& n = *impl_;
    n.catch_up(now_ms);
    n.link.set_latency(ms, n.now_us);
}

std::uint32_t Network::latency() const {
    return impl_->link.latency();
}

std::size_t Network::writable(std::uint32_t now_ms) {
    Impl& n = *impl_;
    n.catch_up(now_ms);
    const std::size_t waiting = n.link.host_backlog(n.now_us);
    return timing::transmit_queue - std::min<std::size_t>(waiting, timing::transmit_queue);
}

std::uint32_t Network::writable_in(std::size_t bytes, std::uint32_t now_ms) {
    Impl& n = *impl_;
    n.catch_up(now_ms);
    const std::size_t left =
        timing::transmit_queue - std::min<std::size_t>(bytes, timing::transmit_queue);
    return static_cast<std::uint32_t>((n.link.host_backlog_falls_to(left, n.now_us) + 999) / 1000);
}

std::size_t Network::write(const std::uint8_t* data, std::size_t count, std::uint32_t now_ms) {
    Impl& n = *impl_;
    n.catch_up(now_ms);
    if (!n.powered) {
        return count;
    }
    if (!n.link.matched()) {
        n.reader.reset(); // the radio sees noise
        return count;
    }
    count = std::min(count, writable(now_ms));
    const std::vector<std::uint64_t> arrivals = n.link.host_send(count, n.now_us);
    for (std::size_t i = 0; i < count; ++i) {
        if (n.reader.push(data[i])) {
            const std::uint64_t t = arrivals[i];
            n.events.emplace(t,
                             [&n, t, frame = n.reader.frame()] { n.world->host_frame(frame, t); });
        }
    }
    return count;
}

std::size_t Network::readable(std::uint32_t now_ms) {
    impl_->catch_up(now_ms);
    impl_->link.settle_preload();
    return impl_->link.readable();
}

std::size_t Network::read(std::uint8_t* data, std::size_t max, std::uint32_t now_ms) {
    impl_->catch_up(now_ms);
    impl_->link.settle_preload();
    return impl_->link.read(data, max);
}

std::uint32_t Network::next_change(std::uint32_t now_ms) {
    Impl& n = *impl_;
    n.catch_up(now_ms);
    std::uint64_t next = n.link.next_transfer();
    if (!n.events.empty() && n.events.begin()->first < next) {
        next = n.events.begin()->first;
    }
    if (next == SerialLink::never) {
        return no_change;
    }
    const std::uint64_t ms = (next - n.now_us + 999) / 1000;
    return ms < no_change ? static_cast<std::uint32_t>(ms) : no_change - 1;
}

} // namespace xbee_sim
