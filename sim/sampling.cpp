// IO sampling: IS on request and periodic 0x92 samples (IR). A sleeping end
// device samples nothing; it samples as it wakes (see sleep.cpp).
#include "world.h"

#include "radio.h"

namespace xbee_sim {

bool World::sample_payload(std::size_t n, Bytes& payload) const {
    const Node& node = nodes_[n];
    std::uint16_t digital = 0;
    std::uint16_t levels = 0;
    std::uint8_t analog = 0;
    Bytes readings;
    auto line = [&](const std::string& name, unsigned bit) {
        const std::uint64_t mode = node.reg.at(name);
        if (mode >= 3 && mode <= 5) { // digital in, out low, out high
            digital = static_cast<std::uint16_t>(digital | 1u << bit);
            const bool high = mode == 5 || (mode == 3 && (node.id->dio_high >> bit & 1) != 0);
            levels = static_cast<std::uint16_t>(levels | (high ? 1u << bit : 0u));
        }
    };
    for (unsigned d = 0; d < 10; ++d) {
        line(std::string{'D', static_cast<char>('0' + d)}, d);
    }
    for (unsigned p = 0; p < 3; ++p) {
        line(std::string{'P', static_cast<char>('0' + p)}, 10 + p);
    }
    for (unsigned a = 0; a < 4; ++a) {
        if (node.reg.at(std::string{'D', static_cast<char>('0' + a)}) == 2) {
            analog = static_cast<std::uint8_t>(analog | 1u << a);
            put_be(readings, node.id->adc[a], 2);
        }
    }
    if (digital == 0 && analog == 0) {
        return false;
    }
    payload = {0x01};
    put_be(payload, digital, 2);
    payload.push_back(analog);
    if (digital != 0) {
        put_be(payload, levels, 2);
    }
    append(payload, readings);
    return true;
}

void World::start_sampling(std::size_t n, std::uint64_t t_us) {
    Node& node = nodes_[n];
    ++node.sampling;
    const std::uint64_t period = us(node.reg["IR"]);
    if (n == coordinator_index || period == 0) {
        return;
    }
    const std::uint64_t generation = node.sampling;
    schedule_(t_us + period,
              [this, n, generation, t_us, period] { sample_due(n, generation, t_us + period); });
}

void World::sample_due(std::size_t n, std::uint64_t generation, std::uint64_t t_us) {
    Node& node = nodes_[n];
    if (generation != node.sampling || node.asleep) {
        return; // IR changed, the node restarted, or it sleeps until its next wake
    }
    send_sample(n, t_us);
    const std::uint64_t period = us(node.reg["IR"]);
    schedule_(t_us + period,
              [this, n, generation, t_us, period] { sample_due(n, generation, t_us + period); });
}

// Whether the node had lines to sample; the sample goes out if DH/DL lead to the host.
bool World::send_sample(std::size_t n, std::uint64_t t_us) {
    Node& node = nodes_[n];
    const std::uint64_t dh = node.reg["DH"];
    const std::uint64_t dl = node.reg["DL"];
    const NodeIdentity& c = *nodes_[coordinator_index].id;
    const bool to_coordinator = (dh == 0 && dl == 0) || (dh == c.sh && dl == c.sl);
    const bool broadcast = dh == 0 && dl == 0xFFFF;
    Bytes payload;
    if (!sample_payload(n, payload)) {
        return false;
    }
    if (to_coordinator || broadcast) {
        Bytes body = {broadcast ? rx_broadcast : rx_acknowledged};
        append(body, payload);
        to_host_from(n, 0x92, body, t_us);
    }
    return true;
}

} // namespace xbee_sim
