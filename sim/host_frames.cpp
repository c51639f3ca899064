// Frames from the host: AT commands for the coordinator, remote AT commands,
// transmit requests; and data the coordinator hands to the host.
#include "world.h"

#include "radio.h"
#include "timing.h"

#include <algorithm>
#include <utility>

namespace xbee_sim {

void World::host_frame(const Bytes& f, std::uint64_t t_us) {
    if (!up_ || f.empty()) {
        return;
    }
    struct Handler {
        std::uint8_t type;
        void (World::*take)(const Bytes&, std::uint64_t);
    };
    static constexpr std::array<Handler, 6> handlers = {{
        {0x08, &World::local_at},
        {0x09, &World::queued_at},
        {0x10, &World::transmit},
        {0x11, &World::explicit_transmit},
        {0x17, &World::remote_at},
        {0x24, &World::register_device},
    }};
    // A radio ignores frame types it does not take.
    for (const Handler& h : handlers) {
        if (h.type == f[0]) {
            (this->*h.take)(f, t_us);
        }
    }
}

void World::local_at(const Bytes& f, std::uint64_t t_us) {
    at_frame(f, t_us, false);
}
void World::queued_at(const Bytes& f, std::uint64_t t_us) {
    at_frame(f, t_us, true);
}

void World::at_frame(const Bytes& f, std::uint64_t t_us, bool queue) {
    if (f.size() < 4) {
        return;
    }
    const std::uint8_t id = f[1];
    const Bytes command(f.begin() + 2, f.begin() + 4);
    Request r;
    r.command = command_of(f, 2);
    r.parameter = tail(f, 4);
    r.apply = !queue;
    r.now = t_us;
    r.answer = t_us + us(timing::local_answer);
    r.reply = [this, id, command](std::uint64_t at, std::uint8_t status, const Bytes& data) {
        if (id == 0) {
            return;
        }
        Bytes out = {0x88, id};
        append(out, command);
        out.push_back(status);
        append(out, data);
        emit_(at, out);
    };
    run_at(coordinator_index, r);
}

void World::remote_at(const Bytes& f, std::uint64_t t_us) {
    if (f.size() < 15) {
        return;
    }
    const std::uint8_t id = f[1];
    const std::uint64_t dest64 = get_be(f, 2, 8);
    const auto dest16 = static_cast<std::uint16_t>(get_be(f, 10, 2));
    const Bytes command(f.begin() + 13, f.begin() + 15);
    auto reply_as = [this, id, command](std::uint64_t address, std::uint16_t network) {
        return [this, id, command, address, network](std::uint64_t at, std::uint8_t status,
                                                     const Bytes& data) {
            if (id == 0) {
                return;
            }
            Bytes out = {0x97, id};
            put_be(out, address, 8);
            put_be(out, network, 2);
            append(out, command);
            out.push_back(status);
            append(out, data);
            emit_(at, out);
        };
    };
    Request r;
    r.command = command_of(f, 13);
    r.parameter = tail(f, 15);
    r.apply = (f[12] & 0x02) != 0;
    r.now = t_us;
    r.answer = t_us + us(timing::air_answer);

    const std::uint64_t own = address64(*nodes_[coordinator_index].id);
    if (dest64 == coordinator64 || dest64 == own) {
        r.answer = t_us + us(timing::local_answer);
        r.reply = reply_as(own, nodes_[coordinator_index].id->my);
        run_at(coordinator_index, r);
        return;
    }
    if (const std::uint16_t group = group_of(dest64, dest16); group != 0) {
        if (!take_broadcast(t_us)) {
            r.reply = reply_as(dest64, unknown16);
            r.reply(t_us + us(timing::air_answer), status_tx_failure, {});
            return;
        }
        // Every node of the group acts on it; only one acknowledgement comes back.
        bool answered = false;
        for (std::size_t n = 0; n < nodes_.size(); ++n) {
            if (n == coordinator_index || !nodes_[n].joined || !in_group(n, group) ||
                nodes_[n].id->kind != Kind::xbee) {
                continue;
            }
            Request each = r;
            each.reply = answered ? Answer([](std::uint64_t, std::uint8_t, const Bytes&) {})
                                  : Answer(reply_as(address64(*nodes_[n].id), nodes_[n].id->my));
            answered = true;
            run_at(n, each);
        }
        return;
    }
    const int n = dest64 == unknown64 ? find16(dest16) : find64(dest64);
    if (n < 0) {
        r.reply = reply_as(dest64, unknown16);
        r.reply(t_us + us(timing::remote_timeout), status_tx_failure, {});
        return;
    }
    const auto to = static_cast<std::size_t>(n);
    nodes_[to].known = true;
    r.reply = reply_as(address64(*nodes_[to].id), nodes_[to].id->my);
    if (nodes_[to].id->kind != Kind::xbee) {
        // No XBee: nothing answers on Digi's endpoint (user guide, 0x97:
        // status 4, remote command transmission failed).
        r.reply(t_us + us(timing::remote_timeout), status_tx_failure, {});
        return;
    }
    reach(
        to, t_us,
        [this, to, r](std::uint64_t at) {
            heard_on_the_way(to, false);
            Request polled = r;
            polled.now = at;
            polled.answer = std::max(r.answer, at + us(timing::air_answer));
            run_at(to, polled);
        },
        [r](std::uint64_t at) { r.reply(at, status_tx_failure, {}); });
}

void World::transmit(const Bytes& f, std::uint64_t t_us) {
    if (f.size() < 14) {
        return;
    }
    send_data(f[1], get_be(f, 2, 8), static_cast<std::uint16_t>(get_be(f, 10, 2)), Envelope{},
              tail(f, 14), t_us);
}

void World::explicit_transmit(const Bytes& f, std::uint64_t t_us) {
    if (f.size() < 20) {
        return;
    }
    Envelope envelope;
    envelope.source = f[12];
    envelope.destination = f[13];
    envelope.cluster = static_cast<std::uint16_t>(get_be(f, 14, 2));
    envelope.profile = static_cast<std::uint16_t>(get_be(f, 16, 2));
    send_data(f[1], get_be(f, 2, 8), static_cast<std::uint16_t>(get_be(f, 10, 2)), envelope,
              tail(f, 20), t_us);
}

void World::send_data(std::uint8_t id, std::uint64_t dest64, std::uint16_t dest16,
                      const Envelope& envelope, const Bytes& data, std::uint64_t t_us) {
    auto status = [this, id](std::uint64_t at, std::uint16_t reached, std::uint8_t delivery,
                             std::uint8_t discovery) {
        if (id == 0) {
            return;
        }
        Bytes out = {0x8B, id};
        put_be(out, reached, 2);
        out.push_back(0); // retries
        out.push_back(delivery);
        out.push_back(discovery);
        emit_(at, out);
    };
    const std::uint64_t own = address64(*nodes_[coordinator_index].id);
    if (data.size() > max_payload) {
        status(t_us + us(timing::local_answer), unresolved16, payload_too_large, 0);
        return;
    }
    const bool zdo = envelope.to_zdo();
    if (dest64 == coordinator64 || dest64 == own || (dest64 == unknown64 && dest16 == 0)) {
        // Its own ZDO answers the host; data for itself goes nowhere.
        if (!zdo) {
            status(t_us + us(timing::local_answer), unresolved16, self_addressed, 0);
            return;
        }
        status(t_us + us(timing::local_answer), nodes_[coordinator_index].id->my, delivered, 0);
        zdo_request(coordinator_index, envelope, data, false, t_us);
        return;
    }
    if (nodes_[coordinator_index].ai != 0) {
        status(t_us + us(timing::local_answer), unresolved16, not_joined, 0);
        return;
    }
    if (const std::uint16_t group = group_of(dest64, dest16); group != 0) {
        if (!take_broadcast(t_us)) {
            status(t_us + us(timing::local_answer), unresolved16, resource_error, 0);
            return;
        }
        for (std::size_t n = 0; n < nodes_.size(); ++n) {
            // The radio's own ZDO is one of the group; its data is not.
            const bool itself = n == coordinator_index;
            if (!nodes_[n].joined || !in_group(n, group) || (itself && !zdo)) {
                continue;
            }
            reach(
                n, t_us,
                [this, n, envelope, data](std::uint64_t at) {
                    deliver(n, envelope, data, true, at);
                },
                [](std::uint64_t) {}, true);
        }
        status(t_us + us(timing::air_answer), unresolved16, delivered, 0);
        return;
    }
    const int found = dest64 == unknown64 ? find16(dest16) : find64(dest64);
    if (found < 0) {
        status(t_us + us(timing::discovery), unresolved16, address_not_found, 0);
        return;
    }
    const auto to = static_cast<std::size_t>(found);
    Node& node = nodes_[to];
    // Without a 16-bit address it knows, the radio first asks the network.
    const std::uint8_t discovery = (node.known || dest16 == node.id->my) ? 0x00 : 0x01;
    node.known = true;
    const std::uint16_t reached = node.id->my;
    reach(
        to, t_us,
        [this, to, envelope, data, status, reached, discovery, t_us, zdo](std::uint64_t at) {
            // Data may be lost on a hop; ZDO keeps to its retries (sim/README.md).
            if (!zdo && lost_on_the_way(to, false)) {
                status(std::max(at, t_us) + us(timing::ack_failure), reached, network_ack_failure,
                       discovery);
                return;
            }
            deliver(to, envelope, data, false, at);
            status(std::max(at, t_us) + us(timing::air_answer), reached, delivered, discovery);
        },
        [status](std::uint64_t at) { status(at, unresolved16, indirect_unrequested, 0); });
}

// User guide, "Broadcast transmissions": each broadcast holds an entry of
// the table for 8 s and the table has 8, about one broadcast a second.
bool World::take_broadcast(std::uint64_t t_us) {
    for (std::uint64_t& until : broadcasts_) {
        if (until <= t_us) {
            until = t_us + us(8000);
            return true;
        }
    }
    return false;
}

// 16-bit 0xFFFF, 0xFFFD and 0xFFFC make any request a broadcast to their
// group; 64-bit 0x000000000000FFFF alone is one to everyone. 0: a unicast.
std::uint16_t World::group_of(std::uint64_t dest64, std::uint16_t dest16) {
    if (broadcast_group(dest16) != nullptr) {
        return dest16;
    }
    return dest64 == broadcast64 ? broadcast_all : 0;
}

bool World::in_group(std::size_t n, std::uint16_t group) const {
    const BroadcastGroup* g = broadcast_group(group);
    return g != nullptr && g->member(nodes_[n].id->role, receiver_off_when_idle(n));
}

void World::deliver(std::size_t node, const Envelope& envelope, const Bytes& data, bool broadcast,
                    std::uint64_t t_us) {
    heard_on_the_way(node, false);
    if (envelope.to_zdo()) {
        zdo_request(node, envelope, data, broadcast, t_us);
        return;
    }
    // An endpoint the node has, for the profile asked (0xFF: every endpoint;
    // profile 0xFFFF: any); else the frame is dropped.
    const DeviceKind& kind = device_kind(nodes_[node].id->kind);
    for (std::size_t e = 0; e < kind.endpoint_count; ++e) {
        const Endpoint& endpoint = kind.endpoints[e];
        if ((envelope.destination != endpoint.number && envelope.destination != 0xFF) ||
            (envelope.profile != endpoint.profile && envelope.profile != 0xFFFF)) {
            continue;
        }
        if (endpoint.profile == ha_profile) {
            Envelope to = envelope;
            to.destination = endpoint.number;
            zcl_request(node, endpoint, to, data, broadcast, t_us);
        } else if (endpoint.number == digi_data_endpoint && envelope.cluster == loopback_cluster) {
            // User guide, the Digi data endpoint's loopback cluster: every
            // XBee sends the payload back to the sender's endpoint.
            Envelope back = envelope;
            std::swap(back.source, back.destination);
            data_back(node, back, data, t_us + us(timing::loopback));
        } else if (endpoint.number == digi_data_endpoint) {
            echo(node, envelope, data, t_us);
        }
    }
}

void World::echo(std::size_t node, const Envelope& envelope, const Bytes& data,
                 std::uint64_t t_us) {
    if (!nodes_[node].id->echoes) {
        return;
    }
    // The echo goes back on the same cluster, from the endpoint it came to.
    Envelope back = envelope;
    std::swap(back.source, back.destination);
    data_back(node, back, data, t_us + us(timing::echo));
}

void World::data_back(std::size_t node, const Envelope& envelope, const Bytes& data,
                      std::uint64_t t_us) {
    schedule_(t_us, [this, node, envelope, data, t_us] {
        if (!lost_on_the_way(node, true)) {
            data_to_host(node, envelope, data, t_us, false, false);
        }
    });
}

// AO 0 hands data over as 0x90 and keeps ZDO answers to itself; AO 1 and 3
// hand everything over as 0x91, with endpoints, cluster and profile.
void World::data_to_host(std::size_t node, const Envelope& envelope, const Bytes& data,
                         std::uint64_t t_us, bool zdo, bool broadcast) {
    const bool explicit_output = nodes_[coordinator_index].reg.at("AO") != 0;
    if (!explicit_output && zdo) {
        return;
    }
    Bytes body;
    if (explicit_output) {
        body = {envelope.source, envelope.destination};
        put_be(body, envelope.cluster, 2);
        put_be(body, envelope.profile, 2);
    }
    const bool from_end_device = nodes_[node].id->role == Role::end_device;
    const std::uint8_t heard = broadcast ? rx_broadcast : rx_acknowledged;
    body.push_back(from_end_device ? heard | rx_from_end_device : heard);
    append(body, data);
    to_host_from(node, explicit_output ? 0x91 : 0x90, body, t_us);
}

void World::to_host_from(std::size_t node, std::uint8_t type, const Bytes& body,
                         std::uint64_t t_us) {
    if (!up_ || !nodes_[node].joined) {
        return;
    }
    nodes_[node].known = true;
    heard_on_the_way(node, true);
    route_record(node, t_us);
    Bytes out = {type};
    put_be(out, address64(*nodes_[node].id), 8);
    put_be(out, nodes_[node].id->my, 2);
    append(out, body);
    emit_(t_us, out);
}

} // namespace xbee_sim
