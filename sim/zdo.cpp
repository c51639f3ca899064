// ZigBee Device Objects on endpoint 0, profile 0, on every node: address
// look-ups, the node descriptor, active endpoints, the neighbour and routing
// tables. Fields inside ZDO payloads are little-endian, unlike API frames.
#include "world.h"

#include "radio.h"
#include "timing.h"

#include <algorithm>
#include <array>
#include <vector>

namespace xbee_sim {

namespace {

constexpr std::uint8_t zdo_success = 0x00;
constexpr std::uint8_t zdo_invalid_request_type = 0x80;
constexpr std::uint8_t zdo_device_not_found = 0x81;
constexpr std::uint8_t zdo_not_supported = 0x84;

constexpr std::uint16_t response_bit = 0x8000;
constexpr std::size_t lqi_page = 2;                             // neighbour entries in one answer
constexpr std::size_t routing_page = 4;                         // routing entries in one answer
constexpr std::array<std::uint8_t, 2> endpoints = {0xE6, 0xE8}; // Digi device, Digi data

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

// A management table's answer: success, the table's size, the start index,
// and at most `page` rows from there.
void put_page(Bytes& out, const std::vector<Bytes>& rows, std::size_t start, std::size_t page) {
    const std::size_t listed = start < rows.size() ? std::min(page, rows.size() - start) : 0;
    out.push_back(zdo_success);
    out.push_back(static_cast<std::uint8_t>(rows.size()));
    out.push_back(static_cast<std::uint8_t>(start));
    out.push_back(static_cast<std::uint8_t>(listed));
    for (std::size_t i = 0; i < listed; ++i) {
        append(out, rows[start + i]);
    }
}

// Every node joined through the coordinator; the router also hears the end
// device, which keeps only its parent in its table.
constexpr std::uint8_t router_end_device_lqi = 0x7A;

bool neighbours(std::size_t a, std::size_t b) {
    if (a == b) {
        return false;
    }
    return nodes[a].role != Role::end_device || b == coordinator_index;
}

// Relationship of b to a: 0 parent, 1 child, 3 none.
std::uint8_t relationship(std::size_t a, std::size_t b) {
    if (a == coordinator_index) {
        return 0x01;
    }
    return b == coordinator_index ? 0x00 : 0x03;
}

std::uint8_t link_quality(std::size_t a, std::size_t b) {
    if (a == coordinator_index || b == coordinator_index) {
        return nodes[a == coordinator_index ? b : a].lqi;
    }
    return router_end_device_lqi;
}

} // namespace

// NWK and IEEE address: the node asked for answers, with its children if
// the request type asks for the extended answer.
void World::address_answer(std::size_t n, bool found, std::uint64_t ieee, std::uint8_t type,
                           std::uint8_t start, Bytes& out) const {
    const NodeIdentity& id = *nodes_[n].id;
    if (!found) {
        out.push_back(zdo_device_not_found);
        put_le(out, ieee, 8);
        put_le(out, 0xFFFF, 2);
        return;
    }
    if (type > 1) {
        out.push_back(zdo_invalid_request_type);
        return;
    }
    out.push_back(zdo_success);
    put_le(out, address64(id), 8);
    put_le(out, id.my, 2);
    if (type == 1) {
        Bytes children;
        std::uint8_t count = 0;
        for (std::size_t m = 0; m < nodes_.size(); ++m) {
            if (n == coordinator_index && neighbours(n, m)) {
                if (count >= start) {
                    put_le(children, nodes_[m].id->my, 2);
                }
                ++count;
            }
        }
        out.push_back(count);
        out.push_back(start);
        append(out, children);
    }
}

// NWK_addr_req: IEEE (8), request type, start index.
bool World::zdo_nwk_addr(const ZdoQuestion& q, Bytes& out) {
    const NodeIdentity& id = *nodes_[q.node].id;
    const std::uint64_t ieee = get_le(q.data, 1, 8);
    if (ieee != address64(id) && q.broadcast) {
        return false;
    }
    address_answer(q.node, ieee == address64(id), ieee, q.data.size() > 9 ? q.data[9] : 0,
                   q.data.size() > 10 ? q.data[10] : 0, out);
    return true;
}

// IEEE_addr_req: NWK (2), request type, start index.
bool World::zdo_ieee_addr(const ZdoQuestion& q, Bytes& out) {
    const NodeIdentity& id = *nodes_[q.node].id;
    const auto nwk = static_cast<std::uint16_t>(get_le(q.data, 1, 2));
    if (nwk != id.my && q.broadcast) {
        return false;
    }
    address_answer(q.node, nwk == id.my, address64(id), q.data.size() > 3 ? q.data[3] : 0,
                   q.data.size() > 4 ? q.data[4] : 0, out);
    return true;
}

// Node_Desc_req: NWK of interest (2).
bool World::zdo_node_desc(const ZdoQuestion& q, Bytes& out) {
    const Node& node = nodes_[q.node];
    const NodeIdentity& id = *node.id;
    const auto nwk = static_cast<std::uint16_t>(get_le(q.data, 1, 2));
    if (nwk != id.my) {
        out.push_back(zdo_device_not_found);
        put_le(out, nwk, 2);
        return true;
    }
    out.push_back(zdo_success);
    put_le(out, nwk, 2);
    const bool sleepy = id.role == Role::end_device && node.reg.at("SM") != 0;
    out.push_back(static_cast<std::uint8_t>(id.role)); // logical type
    out.push_back(0x40);                               // 2.4 GHz band
    // MAC capabilities: alternate PAN coordinator, full function device,
    // mains powered, receiver on when idle, address allocated.
    std::uint8_t mac = 0x80;
    if (id.role == Role::coordinator) {
        mac |= 0x01;
    }
    if (id.role != Role::end_device) {
        mac |= 0x02 | 0x04;
    }
    if (!sleepy) {
        mac |= 0x08;
    }
    out.push_back(mac);
    put_le(out, digi_manufacturer, 2);
    out.push_back(static_cast<std::uint8_t>(max_payload));          // largest buffer
    put_le(out, max_payload, 2);                                    // largest incoming transfer
    put_le(out, id.role == Role::coordinator ? 0x0001 : 0x0000, 2); // server: trust centre
    put_le(out, max_payload, 2);                                    // largest outgoing
    out.push_back(0x00);                                            // descriptor options
    return true;
}

// Active_EP_req: NWK of interest (2).
bool World::zdo_active_ep(const ZdoQuestion& q, Bytes& out) {
    const auto nwk = static_cast<std::uint16_t>(get_le(q.data, 1, 2));
    if (nwk != nodes_[q.node].id->my) {
        out.push_back(zdo_device_not_found);
        put_le(out, nwk, 2);
        return true;
    }
    out.push_back(zdo_success);
    put_le(out, nwk, 2);
    out.push_back(static_cast<std::uint8_t>(endpoints.size()));
    out.insert(out.end(), endpoints.begin(), endpoints.end());
    return true;
}

// Mgmt_Lqi_req: start index.
bool World::zdo_mgmt_lqi(const ZdoQuestion& q, Bytes& out) {
    std::vector<Bytes> rows;
    for (std::size_t m = 0; m < nodes_.size(); ++m) {
        if (!neighbours(q.node, m) || !nodes_[m].joined) {
            continue;
        }
        const NodeIdentity& other = *nodes_[m].id;
        const bool awake = other.role != Role::end_device || nodes_[m].reg.at("SM") == 0;
        Bytes row;
        put_le(row, op_, 8);
        put_le(row, address64(other), 8);
        put_le(row, other.my, 2);
        row.push_back(static_cast<std::uint8_t>(static_cast<unsigned>(other.role) |
                                                (awake ? 1u : 0u) << 2 |
                                                unsigned{relationship(q.node, m)} << 4));
        row.push_back(other.role == Role::end_device ? 0x00 : 0x01); // permits joining
        row.push_back(m == coordinator_index ? 0 : 1);               // depth
        row.push_back(link_quality(q.node, m));
        rows.push_back(row);
    }
    put_page(out, rows, q.data.size() > 1 ? q.data[1] : 0, lqi_page);
    return true;
}

// Mgmt_Rtg_req: start index.
bool World::zdo_mgmt_rtg(const ZdoQuestion& q, Bytes& out) {
    if (nodes_[q.node].id->role == Role::end_device) {
        out.push_back(zdo_not_supported);
        return true;
    }
    std::vector<Bytes> rows;
    for (std::size_t m = 0; m < nodes_.size(); ++m) {
        // Routes lead to the routers it talks to, one hop away; end devices
        // are reached through their parent.
        if (!neighbours(q.node, m) || nodes_[m].id->role == Role::end_device) {
            continue;
        }
        Bytes row;
        put_le(row, nodes_[m].id->my, 2);
        row.push_back(0x00); // active
        put_le(row, nodes_[m].id->my, 2);
        rows.push_back(row);
    }
    put_page(out, rows, q.data.size() > 1 ? q.data[1] : 0, routing_page);
    return true;
}

void World::zdo_request(std::size_t n, const Envelope& envelope, const Bytes& data, bool broadcast,
                        std::uint64_t t_us) {
    if (data.empty() || (envelope.cluster & response_bit) != 0) {
        return; // an answer to nobody's question
    }
    // A handler writes the answer after its sequence number, or declines to answer.
    struct Service {
        std::uint16_t request, answer;
        bool (World::*serve)(const ZdoQuestion&, Bytes&);
    };
    static constexpr std::array<Service, 6> services = {{
        {0x0000, 0x8000, &World::zdo_nwk_addr},
        {0x0001, 0x8001, &World::zdo_ieee_addr},
        {0x0002, 0x8002, &World::zdo_node_desc},
        {0x0005, 0x8005, &World::zdo_active_ep},
        {0x0031, 0x8031, &World::zdo_mgmt_lqi},
        {0x0032, 0x8032, &World::zdo_mgmt_rtg},
    }};
    Bytes out = {data[0]};
    auto answer = static_cast<std::uint16_t>(envelope.cluster | response_bit);
    const auto service =
        std::find_if(services.begin(), services.end(),
                     [&envelope](const Service& s) { return s.request == envelope.cluster; });
    if (service == services.end()) {
        out.push_back(zdo_not_supported);
    } else if ((this->*service->serve)({n, data, broadcast}, out)) {
        answer = service->answer;
    } else {
        return;
    }

    Envelope back;
    back.source = zdo_endpoint;
    back.destination = zdo_endpoint;
    back.cluster = answer;
    back.profile = zdo_profile;
    const std::uint64_t at = t_us + us(timing::zdo_answer);
    schedule_(at, [this, n, back, out, at] { data_to_host(n, back, out, at, true); });
}

} // namespace xbee_sim
