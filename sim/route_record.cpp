// Many-to-one routing: with AR set the coordinator broadcasts a many-to-one
// route request (once for AR 0, every AR x 10 s otherwise), and a node that
// sends it data through routers first sends a route record of the routers
// it passed, which the coordinator hands to the host as 0xA1. A node one
// hop away has nothing to record.
#include "world.h"

#include "radio.h"

namespace xbee_sim {

namespace {
constexpr std::uint64_t many_to_one_off = 0xFF;
constexpr std::uint64_t ar_unit_us = 10'000'000;
} // namespace

void World::route_record(std::size_t n, std::uint64_t t_us) {
    const std::uint64_t ar = nodes_[coordinator_index].reg.at("AR");
    const std::vector<std::size_t> path = relays(mesh_, n);
    if (ar == many_to_one_off || path.empty()) {
        return;
    }
    const std::uint64_t round = ar == 0 ? 0 : t_us / (ar * ar_unit_us);
    Node& node = nodes_[n];
    if (node.recorded_ar == ar && node.recorded_round == round) {
        return;
    }
    node.recorded_ar = ar;
    node.recorded_round = round;
    Bytes out = {0xA1};
    put_be(out, address64(*node.id), 8);
    put_be(out, node.id->my, 2);
    out.push_back(rx_acknowledged);
    out.push_back(static_cast<std::uint8_t>(path.size()));
    for (std::size_t relay : path) {
        put_be(out, nodes_[relay].id->my, 2);
    }
    emit_(t_us, out);
}

// The link's signal strength in -dBm from the LQI of the neighbour tables
// (255: -40 dBm, 0: -100 dBm, chosen), a little noise on each packet.
void World::heard_from(std::size_t a, std::size_t b) {
    const auto link = mesh_.heard.find({a, b});
    if (link == mesh_.heard.end()) {
        return;
    }
    const auto noise = static_cast<int>(draw() % 5) - 2;
    nodes_[a].rssi = static_cast<std::uint8_t>(100 - link->second * 60 / 255 + noise);
}

// splitmix64 over the seed and the count of draws: the same network and the
// same frames give the same draws everywhere.
std::uint64_t World::draw() {
    std::uint64_t z = mesh_.seed + ++draws_ * 0x9E3779B97F4A7C15u;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
    return z ^ (z >> 31);
}

bool World::lost_on_the_way(std::size_t n, bool to_coordinator) {
    if (!mesh_.lossy || n == coordinator_index) {
        return false;
    }
    std::vector<std::size_t> path = relays(mesh_, n);
    path.insert(path.begin(), coordinator_index);
    path.push_back(n);
    for (std::size_t hop = 1; hop < path.size(); ++hop) {
        const std::size_t from = to_coordinator ? path[hop] : path[hop - 1];
        const std::size_t to = to_coordinator ? path[hop - 1] : path[hop];
        const double share = loss_share(mesh_, to, from);
        if (share > 0.0 && static_cast<double>(draw() >> 11) / 9007199254740992.0 < share) {
            return true;
        }
    }
    return false;
}

void World::heard_on_the_way(std::size_t n, bool to_coordinator) {
    if (n == coordinator_index) {
        return;
    }
    if (to_coordinator) {
        const std::vector<std::size_t> hops = relays(mesh_, n);
        heard_from(coordinator_index, hops.empty() ? n : hops.front());
    } else if (mesh_.parent[n] != no_parent) {
        heard_from(n, mesh_.parent[n]);
    }
}

} // namespace xbee_sim
