// The default network's links, and generated networks: nodes placed one by
// one around a random router already joined, each joining the shallowest
// router in range that still takes a child of its kind.
#include "mesh.h"

#include "timing.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace xbee_sim {

namespace {

// Generated networks: a radio's range is 1; LQI falls off with distance.
constexpr double range = 1.0;
constexpr unsigned router_percent = 35;
constexpr std::uint32_t generated_nd_spacing_ms = 50;
constexpr int placement_tries = 64;
constexpr std::uint32_t generated_sl_base = 0x41B00000;

// splitmix64: small, and the same numbers everywhere.
struct Random {
    std::uint64_t state;
    std::uint64_t next() {
        std::uint64_t z = (state += 0x9E3779B97F4A7C15u);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
        return z ^ (z >> 31);
    }
    double unit() { return static_cast<double>(next() >> 11) / 9007199254740992.0; }
};

struct Point {
    double x, y;
};

double distance(Point a, Point b) {
    return std::hypot(a.x - b.x, a.y - b.y);
}

std::uint8_t quality(double d, Random& random) {
    const double noise = static_cast<double>(random.next() % 13) - 6.0;
    return static_cast<std::uint8_t>(std::clamp(255.0 - 200.0 * d / range + noise, 8.0, 255.0));
}

void hear(Mesh& mesh, std::size_t a, std::size_t b, std::uint8_t a_hears_b,
          std::uint8_t b_hears_a) {
    mesh.heard[{a, b}] = a_hears_b;
    mesh.heard[{b, a}] = b_hears_a;
}

// Every node lists whom it hears, but an end device only its parent.
void fill_tables(Mesh& mesh) {
    mesh.table.assign(mesh.nodes.size(), {});
    for (const auto& [pair, lqi] : mesh.heard) {
        const auto [a, b] = pair;
        if (mesh.nodes[a].role != Role::end_device || mesh.parent[a] == b) {
            mesh.table[a].push_back(b);
        }
    }
}

void start_default(Mesh& mesh) {
    mesh.nodes.assign(nodes.begin(), nodes.end());
    mesh.parent = {no_parent, coordinator_index, coordinator_index};
    // The topology's own LQI to the coordinator; an end device is heard by
    // its parent only.
    hear(mesh, 0, 1, nodes[1].lqi, nodes[1].lqi);
    hear(mesh, 0, 2, nodes[2].lqi, nodes[2].lqi);
    mesh.nd_spacing_ms = timing::nd_spacing;
}

bool takes(const Mesh& mesh, std::size_t parent, Role role) {
    std::size_t routers = 0, end_devices = 0;
    for (std::size_t n = 0; n < mesh.parent.size(); ++n) {
        if (mesh.parent[n] == parent) {
            ++(mesh.nodes[n].role == Role::end_device ? end_devices : routers);
        }
    }
    if (role == Role::end_device) {
        return end_devices <
               (parent == coordinator_index ? coordinator_end_devices : router_end_devices);
    }
    return routers < router_routers;
}

const std::vector<NodeIdentity>& zcl_devices_of_topology() {
    static const std::vector<NodeIdentity> devices(zcl_devices.begin(), zcl_devices.end());
    return devices;
}

const std::vector<NodeIdentity>& no_devices() {
    static const std::vector<NodeIdentity> none;
    return none;
}

} // namespace

const Mesh& default_mesh() {
    static const Mesh mesh = [] {
        Mesh m;
        start_default(m);
        fill_tables(m);
        return m;
    }();
    return mesh;
}

std::unique_ptr<Mesh> generate_mesh(std::size_t extra, std::uint64_t seed, bool zcl_devices) {
    auto mesh = std::make_unique<Mesh>();
    Mesh& m = *mesh;
    start_default(m);
    if (extra > 0) {
        m.nd_spacing_ms = generated_nd_spacing_ms;
    }
    m.lossy = extra > 0;
    m.seed = seed;
    Random random{seed};
    // Where the default radios stand, consistent with their link qualities.
    std::vector<Point> at = {{0.0, 0.0}, {0.225, 0.0}, {0.0, 0.5}};
    std::vector<std::size_t> routers = {0, 1};
    std::vector<std::uint16_t> used = {nodes[0].my, nodes[1].my, nodes[2].my};

    for (std::size_t k = 1; k <= extra; ++k) {
        const Role role = random.next() % 100 < router_percent ? Role::router : Role::end_device;
        std::size_t parent = no_parent;
        Point p{};
        for (int attempt = 0; attempt < placement_tries && parent == no_parent; ++attempt) {
            const Point base = at[routers[random.next() % routers.size()]];
            const double angle = 2.0 * 3.14159265358979 * random.unit();
            const double r = range * (0.4 + 0.55 * random.unit());
            p = {base.x + r * std::cos(angle), base.y + r * std::sin(angle)};
            for (std::size_t c : routers) {
                if (distance(p, at[c]) >= range || !takes(m, c, role)) {
                    continue;
                }
                if (parent == no_parent || depth(m, c) < depth(m, parent) ||
                    (depth(m, c) == depth(m, parent) &&
                     distance(p, at[c]) < distance(p, at[parent]))) {
                    parent = c;
                }
            }
        }
        if (parent == no_parent) {
            continue; // nowhere to join: it stays out of the network
        }
        std::uint16_t my = 0;
        do {
            my = static_cast<std::uint16_t>(1 + random.next() % 0xFFF7);
        } while (std::find(used.begin(), used.end(), my) != used.end());
        used.push_back(my);
        char ni[21];
        std::snprintf(ni, sizeof ni, "%s-%zu", role == Role::router ? "ROUTER" : "END", k);
        m.names.emplace_back(zcl_devices && k % 4 == 0 ? "" : ni);

        const std::size_t n = m.nodes.size();
        NodeIdentity id = m.nodes[role == Role::router ? 1 : 2]; // firmware, sensors, echo
        id.sl = generated_sl_base + static_cast<std::uint32_t>(k);
        // With other makers' devices, every fourth one drawn is one: a
        // smart plug for a router, a temperature sensor for an end device.
        if (zcl_devices && k % 4 == 0) {
            const NodeIdentity& kind = zcl_devices_of_topology()[role == Role::router ? 0 : 1];
            id = kind;
            id.sl = kind.sl + static_cast<std::uint32_t>(k);
        }
        id.my = my;
        id.parent = role == Role::end_device ? m.nodes[parent].my : unknown16;
        id.ni = m.names.back().c_str();
        id.lqi = quality(distance(p, at[parent]), random);
        m.nodes.push_back(id);
        m.parent.push_back(parent);
        at.push_back(p);
        if (role == Role::end_device) {
            hear(m, n, parent, quality(distance(p, at[parent]), random), id.lqi);
            continue;
        }
        for (std::size_t c : routers) {
            const double d = distance(p, at[c]);
            if (d < range) {
                hear(m, n, c, quality(d, random), quality(d, random));
            }
        }
        routers.push_back(n);
    }
    for (const NodeIdentity& device : zcl_devices ? zcl_devices_of_topology() : no_devices()) {
        const std::size_t n = m.nodes.size();
        m.nodes.push_back(device);
        m.parent.push_back(coordinator_index);
        hear(m, coordinator_index, n, device.lqi, device.lqi);
    }
    fill_tables(m);
    return mesh;
}

std::uint8_t relationship(const Mesh& mesh, std::size_t a, std::size_t b) {
    if (mesh.parent[a] == b) {
        return 0x00;
    }
    return mesh.parent[b] == a ? 0x01 : 0x03;
}

std::size_t depth(const Mesh& mesh, std::size_t n) {
    std::size_t hops = 0;
    for (std::size_t p = mesh.parent[n]; p != no_parent; p = mesh.parent[p]) {
        ++hops;
    }
    return hops;
}

std::vector<Route> routes(const Mesh& mesh, std::size_t n) {
    std::vector<Route> out;
    for (std::size_t m = 0; m < mesh.nodes.size(); ++m) {
        if (m == coordinator_index && n != coordinator_index) {
            out.push_back({m, mesh.parent[n]});
            continue;
        }
        if (mesh.nodes[m].role != Role::router) {
            continue;
        }
        for (std::size_t below = m; mesh.parent[below] != no_parent; below = mesh.parent[below]) {
            if (mesh.parent[below] == n) {
                out.push_back({m, below});
                break;
            }
        }
    }
    return out;
}

void as_xbee3(Mesh& mesh) {
    for (NodeIdentity& id : mesh.nodes) {
        if (id.kind == Kind::xbee) {
            id.vr = xbee3_firmware;
            id.hv = xbee3_hardware;
            id.hs = xbee3_series;
        }
    }
}

double loss_share(const Mesh& mesh, std::size_t a, std::size_t b) {
    constexpr double lossless_lqi = 150.0;
    constexpr double loss_per_lqi = 1.0 / 300.0;
    const auto link = mesh.heard.find({a, b});
    if (!mesh.lossy || link == mesh.heard.end()) {
        return 0.0;
    }
    return std::max(0.0, (lossless_lqi - link->second) * loss_per_lqi);
}

double delivery_share(const Mesh& mesh, std::size_t n, bool to_coordinator) {
    std::vector<std::size_t> path = {coordinator_index};
    for (std::size_t relay : relays(mesh, n)) {
        path.push_back(relay);
    }
    path.push_back(n);
    double share = 1.0;
    for (std::size_t hop = 1; hop < path.size(); ++hop) {
        const std::size_t from = to_coordinator ? path[hop] : path[hop - 1];
        const std::size_t to = to_coordinator ? path[hop - 1] : path[hop];
        share *= 1.0 - loss_share(mesh, to, from);
    }
    return share;
}

std::vector<std::size_t> relays(const Mesh& mesh, std::size_t n) {
    std::vector<std::size_t> out;
    for (std::size_t p = mesh.parent[n]; p != no_parent && p != coordinator_index;
         p = mesh.parent[p]) {
        out.push_back(p);
    }
    std::reverse(out.begin(), out.end());
    return out;
}

} // namespace xbee_sim
