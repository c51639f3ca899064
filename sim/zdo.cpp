// ZigBee Device Objects on endpoint 0, profile 0, on every node: address
// look-ups, the node, power and simple descriptors, active and matching
// endpoints, permit
// joining, the neighbour and routing tables, and the announce of a node that
// joined. Fields inside ZDO payloads are little-endian, unlike API frames.
#include "world.h"

#include "codec.h"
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
constexpr std::uint8_t zdo_invalid_endpoint = 0x82;
constexpr std::uint8_t zdo_not_active = 0x83;
constexpr std::uint8_t zdo_not_supported = 0x84;

constexpr std::uint16_t response_bit = 0x8000;
constexpr std::uint16_t device_annce = 0x0013;
constexpr std::size_t lqi_page = 2;     // neighbour entries in one answer
constexpr std::size_t routing_page = 4; // routing entries in one answer

// Power descriptor fields (05-3474, Power_Desc): power sources and levels.
constexpr std::uint8_t power_mains = 0x1;
constexpr std::uint8_t power_disposable_battery = 0x4;
constexpr std::uint8_t mode_on_when_idle = 0x0; // receiver synchronised with on-when-idle
constexpr std::uint8_t mode_periodic = 0x1;     // receiver comes on periodically
// Battery levels: 0 critical, 4 33 %, 8 66 %, 0xC 100 %; by the supply's
// millivolts of a 3 V cell (chosen thresholds).
struct BatteryLevel {
    std::uint32_t from_mv;
    std::uint8_t level;
};
constexpr std::array<BatteryLevel, 4> battery_levels = {{
    {2900, 0xC},
    {2700, 0x8},
    {2500, 0x4},
    {0, 0x0},
}};

// The head of an answer about the NWK address a request names first: its
// status and that address. True when the address is this node's (my), so
// that the answer goes on; false when the head is the whole answer.
bool answer_head(const Bytes& request, std::uint16_t my, Bytes& out) {
    const auto nwk = static_cast<std::uint16_t>(get_le(request, 1, 2));
    out.push_back(nwk == my ? zdo_success : zdo_device_not_found);
    put_le(out, nwk, 2);
    return nwk == my;
}

std::uint8_t byte_at(const Bytes& in, std::size_t offset) {
    return offset < in.size() ? in[offset] : 0;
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
    out.push_back(type > 1 ? zdo_invalid_request_type : zdo_success);
    put_le(out, address64(id), 8);
    put_le(out, id.my, 2);
    if (type == 1) {
        Bytes children;
        std::uint8_t count = 0;
        for (std::size_t m = 0; m < nodes_.size(); ++m) {
            if (mesh_.parent[m] == n) {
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
    address_answer(q.node, ieee == address64(id), ieee, byte_at(q.data, 9), byte_at(q.data, 10),
                   out);
    return true;
}

// IEEE_addr_req: NWK (2), request type, start index.
bool World::zdo_ieee_addr(const ZdoQuestion& q, Bytes& out) {
    const NodeIdentity& id = *nodes_[q.node].id;
    const auto nwk = static_cast<std::uint16_t>(get_le(q.data, 1, 2));
    if (nwk != id.my && q.broadcast) {
        return false;
    }
    address_answer(q.node, nwk == id.my, address64(id), byte_at(q.data, 3), byte_at(q.data, 4),
                   out);
    return true;
}

// Node_Desc_req: NWK of interest (2).
bool World::zdo_node_desc(const ZdoQuestion& q, Bytes& out) {
    const NodeIdentity& id = *nodes_[q.node].id;
    if (!answer_head(q.data, id.my, out)) {
        return true;
    }
    out.push_back(static_cast<std::uint8_t>(id.role)); // logical type
    out.push_back(0x40);                               // 2.4 GHz band
    out.push_back(capability(q.node));
    put_le(out, device_kind(id.kind).manufacturer, 2);
    out.push_back(static_cast<std::uint8_t>(max_payload));          // largest buffer
    put_le(out, max_payload, 2);                                    // largest incoming transfer
    put_le(out, id.role == Role::coordinator ? 0x0001 : 0x0000, 2); // server: trust centre
    put_le(out, max_payload, 2);                                    // largest outgoing
    out.push_back(0x00);                                            // descriptor options
    return true;
}

// Active_EP_req: NWK of interest (2).
bool World::zdo_active_ep(const ZdoQuestion& q, Bytes& out) {
    const bool found = answer_head(q.data, nodes_[q.node].id->my, out);
    const DeviceKind& kind = device_kind(nodes_[q.node].id->kind);
    out.push_back(static_cast<std::uint8_t>(found ? kind.endpoint_count : 0));
    for (std::size_t i = 0; found && i < kind.endpoint_count; ++i) {
        out.push_back(kind.endpoints[i].number);
    }
    return true;
}

// Match_Desc_req: NWK of interest (2), profile (2), input clusters (count,
// then 2 each), output clusters (the same). An endpoint matches when its
// profile is the one asked (or 0xFFFF asks any) and it serves one of the
// input clusters or sends one of the output clusters. Asked by broadcast, a
// node with no match stays silent.
bool World::zdo_match_desc(const ZdoQuestion& q, Bytes& out) {
    const auto nwk = static_cast<std::uint16_t>(get_le(q.data, 1, 2));
    const auto profile = static_cast<std::uint16_t>(get_le(q.data, 3, 2));
    const std::uint8_t in_count = byte_at(q.data, 5);
    const std::size_t out_at = 6 + 2 * std::size_t{in_count};
    const std::uint8_t out_count = byte_at(q.data, out_at);
    const bool ours = nwk == nodes_[q.node].id->my || broadcast_group(nwk) != nullptr;
    if (!ours) {
        if (q.broadcast) {
            return false;
        }
        out.push_back(zdo_device_not_found);
        put_le(out, nwk, 2);
        out.push_back(0);
        return true;
    }
    const DeviceKind& kind = device_kind(nodes_[q.node].id->kind);
    Bytes matches;
    for (std::size_t e = 0; e < kind.endpoint_count; ++e) {
        const Endpoint& endpoint = kind.endpoints[e];
        if (profile != 0xFFFF && profile != endpoint.profile) {
            continue;
        }
        bool match = false;
        for (std::size_t i = 0; i < in_count; ++i) {
            match = match ||
                    endpoint.has_input(static_cast<std::uint16_t>(get_le(q.data, 6 + 2 * i, 2)));
        }
        for (std::size_t i = 0; i < out_count; ++i) {
            match = match || endpoint.has_output(
                                 static_cast<std::uint16_t>(get_le(q.data, out_at + 1 + 2 * i, 2)));
        }
        if (match) {
            matches.push_back(endpoint.number);
        }
    }
    if (matches.empty() && q.broadcast) {
        return false;
    }
    out.push_back(zdo_success);
    put_le(out, nodes_[q.node].id->my, 2);
    out.push_back(static_cast<std::uint8_t>(matches.size()));
    append(out, matches);
    return true;
}

// Power_Desc_req: NWK of interest (2). Routers and the coordinator on mains;
// an end device on a disposable battery, its level from its supply voltage
// (%V), its receiver on periodically while it sleeps.
bool World::zdo_power_desc(const ZdoQuestion& q, Bytes& out) {
    const NodeIdentity& id = *nodes_[q.node].id;
    if (!answer_head(q.data, id.my, out)) {
        return true;
    }
    if (id.role != Role::end_device) {
        out.push_back(static_cast<std::uint8_t>(mode_on_when_idle | power_mains << 4));
        out.push_back(static_cast<std::uint8_t>(power_mains | 0xC << 4));
        return true;
    }
    const std::uint32_t mv = std::uint32_t{id.supply} * 1200 / 1023;
    std::uint8_t level = 0;
    for (const BatteryLevel& b : battery_levels) {
        if (mv >= b.from_mv) {
            level = b.level;
            break;
        }
    }
    const std::uint8_t mode = receiver_off_when_idle(q.node) ? mode_periodic : mode_on_when_idle;
    out.push_back(static_cast<std::uint8_t>(mode | power_disposable_battery << 4));
    out.push_back(static_cast<std::uint8_t>(power_disposable_battery | level << 4));
    return true;
}

// Simple_Desc_req: NWK of interest (2), endpoint.
bool World::zdo_simple_desc(const ZdoQuestion& q, Bytes& out) {
    const auto nwk = static_cast<std::uint16_t>(get_le(q.data, 1, 2));
    const std::uint8_t number = byte_at(q.data, 3);
    const DeviceKind& kind = device_kind(nodes_[q.node].id->kind);
    const Endpoint* const last = kind.endpoints.data() + kind.endpoint_count;
    const Endpoint* const endpoint = std::find_if(
        kind.endpoints.data(), last, [number](const Endpoint& e) { return e.number == number; });
    std::uint8_t status = zdo_success;
    if (nwk != nodes_[q.node].id->my) {
        status = zdo_device_not_found;
    } else if (number == 0 || number > 0xF0) {
        status = zdo_invalid_endpoint;
    } else if (endpoint == last) {
        status = zdo_not_active;
    }
    out.push_back(status);
    put_le(out, nwk, 2);
    if (status != zdo_success) {
        out.push_back(0); // no descriptor
        return true;
    }
    Bytes descriptor = {endpoint->number};
    put_le(descriptor, endpoint->profile, 2);
    put_le(descriptor, endpoint->device, 2);
    descriptor.push_back(endpoint->version);
    descriptor.push_back(endpoint->input_count);
    for (std::size_t i = 0; i < endpoint->input_count; ++i) {
        put_le(descriptor, endpoint->inputs[i], 2);
    }
    descriptor.push_back(endpoint->output_count);
    for (std::size_t i = 0; i < endpoint->output_count; ++i) {
        put_le(descriptor, endpoint->outputs[i], 2);
    }
    out.push_back(static_cast<std::uint8_t>(descriptor.size()));
    append(out, descriptor);
    return true;
}

// Mgmt_Permit_Joining_req: seconds (0 closes, 0xFF for good), trust centre
// significance. Asked by broadcast, every node opens its window and none answers.
bool World::zdo_permit_joining(const ZdoQuestion& q, Bytes& out) {
    open_join_window(q.node, byte_at(q.data, 1), q.t_us);
    out.push_back(zdo_success);
    return !q.broadcast;
}

// Mgmt_Lqi_req: start index.
bool World::zdo_mgmt_lqi(const ZdoQuestion& q, Bytes& out) {
    std::vector<Bytes> rows;
    for (std::size_t m : mesh_.table[q.node]) {
        if (!nodes_[m].joined) {
            continue;
        }
        const NodeIdentity& other = *nodes_[m].id;
        const bool awake = !receiver_off_when_idle(m);
        Bytes row;
        put_le(row, op_, 8);
        put_le(row, address64(other), 8);
        put_le(row, other.my, 2);
        row.push_back(static_cast<std::uint8_t>(static_cast<unsigned>(other.role) |
                                                (awake ? 1u : 0u) << 2 |
                                                unsigned{relationship(mesh_, q.node, m)} << 4));
        row.push_back(other.role == Role::end_device ? 0x00 : 0x01); // permits joining
        row.push_back(static_cast<std::uint8_t>(depth(mesh_, m)));
        row.push_back(mesh_.heard.at({q.node, m}));
        rows.push_back(row);
    }
    put_page(out, rows, byte_at(q.data, 1), lqi_page);
    return true;
}

// Mgmt_Rtg_req: start index.
bool World::zdo_mgmt_rtg(const ZdoQuestion& q, Bytes& out) {
    if (nodes_[q.node].id->role == Role::end_device) {
        out.push_back(zdo_not_supported); // a response with no fixed field but its status
        return true;
    }
    std::vector<Bytes> rows;
    // End devices are reached through their parent, so no route leads to one.
    for (const Route& route : routes(mesh_, q.node)) {
        Bytes row;
        put_le(row, nodes_[route.destination].id->my, 2);
        row.push_back(0x00); // active
        put_le(row, nodes_[route.next_hop].id->my, 2);
        rows.push_back(row);
    }
    put_page(out, rows, byte_at(q.data, 1), routing_page);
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
    static constexpr std::array<Service, 10> services = {{
        {0x0000, 0x8000, &World::zdo_nwk_addr},
        {0x0001, 0x8001, &World::zdo_ieee_addr},
        {0x0002, 0x8002, &World::zdo_node_desc},
        {0x0003, 0x8003, &World::zdo_power_desc},
        {0x0004, 0x8004, &World::zdo_simple_desc},
        {0x0005, 0x8005, &World::zdo_active_ep},
        {0x0006, 0x8006, &World::zdo_match_desc},
        {0x0031, 0x8031, &World::zdo_mgmt_lqi},
        {0x0032, 0x8032, &World::zdo_mgmt_rtg},
        {0x0036, 0x8036, &World::zdo_permit_joining},
    }};
    Bytes out = {data[0]};
    auto answer = static_cast<std::uint16_t>(envelope.cluster | response_bit);
    const auto service =
        std::find_if(services.begin(), services.end(),
                     [&envelope](const Service& s) { return s.request == envelope.cluster; });
    if (service == services.end()) {
        if (broadcast) {
            return; // 05-3474: a broadcast request nobody serves gets no answer
        }
        out.push_back(zdo_not_supported);
    } else if ((this->*service->serve)({n, data, broadcast, t_us}, out)) {
        answer = service->answer;
    } else {
        return;
    }

    const Envelope back = Envelope::zdo(answer);
    const std::uint64_t at = t_us + us(timing::zdo_answer);
    schedule_(at, [this, n, back, out, at] { data_to_host(n, back, out, at, true, false); });
}

// MAC capabilities: alternate PAN coordinator, full function device, mains
// powered, receiver on when idle, address allocated.
std::uint8_t World::capability(std::size_t n) const {
    const Role role = nodes_[n].id->role;
    std::uint8_t mac = 0x80;
    if (role == Role::coordinator) {
        mac |= 0x01;
    }
    if (role != Role::end_device) {
        mac |= 0x02 | 0x04;
    }
    if (!receiver_off_when_idle(n)) {
        mac |= 0x08;
    }
    return mac;
}

// A node that joined or rejoined broadcasts who it is; the coordinator hands
// that to the host as any broadcast ZDO frame it hears. Those that join as
// the network powers up announce themselves among its first frames.
void World::announce(std::size_t n, std::uint64_t t_us) {
    Bytes out = {++zdo_sequence_};
    put_le(out, nodes_[n].id->my, 2);
    put_le(out, address64(*nodes_[n].id), 8);
    out.push_back(capability(n));
    const Envelope annce = Envelope::zdo(device_annce);
    const std::uint64_t at = up_ ? t_us + us(timing::announce) : t_us;
    const std::uint64_t joining = nodes_[n].joining;
    schedule_(at, [this, n, annce, out, at, joining] {
        if (joining == nodes_[n].joining) { // unless it left again meanwhile
            data_to_host(n, annce, out, at, true, true);
        }
    });
}

} // namespace xbee_sim
