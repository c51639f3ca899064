// How the radios hang together: who hears whom and how well, who joined
// through whom, and the routes that follow. The default network is the three
// radios of topology.h; a generated one adds N routers and end devices from a
// seed, joined in a tree as the join rules allow, deep enough that some are
// out of the coordinator's range.
#pragma once

#include "topology.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace xbee_sim {

// End-device children a parent takes (NC counts down from these), and the
// routers a parent takes as children in a generated network.
inline constexpr std::size_t coordinator_end_devices = 10;
inline constexpr std::size_t router_end_devices = 12;
inline constexpr std::size_t router_routers = 6;

inline constexpr std::size_t no_parent = static_cast<std::size_t>(-1);

struct Mesh {
    Mesh() = default;
    Mesh(const Mesh&) = delete; // the identities point into `names`
    Mesh& operator=(const Mesh&) = delete;
    Mesh(Mesh&&) = default;

    std::vector<NodeIdentity> nodes; // index 0: the coordinator
    std::vector<std::size_t> parent; // no_parent for the coordinator
    // Link quality as a hears b, for every pair in range of each other.
    std::map<std::pair<std::size_t, std::size_t>, std::uint8_t> heard;
    // What each node keeps in its neighbour table, in index order.
    std::vector<std::vector<std::size_t>> table;
    // ND answers one after another this far apart (ms).
    std::uint32_t nd_spacing_ms = 0;
    std::deque<std::string> names; // the generated nodes' NI
    // Links may lose packets (a generated network), the per-packet draws
    // (loss, RSSI noise) start from this seed.
    bool lossy = false;
    std::uint64_t seed = 0;
};

// The three radios of topology.h.
const Mesh& default_mesh();
// The default network and `extra` further nodes, the same for the same seed;
// with zcl_devices, the two devices of topology.h's zcl_devices as well, the
// coordinator's children.
std::unique_ptr<Mesh> generate_mesh(std::size_t extra, std::uint64_t seed,
                                    bool zcl_devices = false);

// Every XBee of the mesh reports the XBee 3 identity of topology.h.
void as_xbee3(Mesh& mesh);

// Relationship of b to a as a's neighbour table gives it: 0 parent, 1 child,
// 3 none.
std::uint8_t relationship(const Mesh& mesh, std::size_t a, std::size_t b);
// Share of the data packets from b that a does not get, from the link's LQI
// as a hears b: none at 150 and above, rising to about 0.3 at the range's
// edge; none on a network that is not lossy or between nodes out of range.
double loss_share(const Mesh& mesh, std::size_t a, std::size_t b);
// Share of the data packets that reach n from the coordinator (or the
// coordinator from n), hop by hop along the tree.
double delivery_share(const Mesh& mesh, std::size_t n, bool to_coordinator);

// Hops from the coordinator along the tree.
std::size_t depth(const Mesh& mesh, std::size_t n);

struct Route {
    std::size_t destination, next_hop;
};
// A router's or the coordinator's routing table: the coordinator through the
// parent, every router below it through the child it hangs from.
std::vector<Route> routes(const Mesh& mesh, std::size_t n);
// The routers a frame from n passes on its way to the coordinator, the
// coordinator's neighbour first (as a route record lists them).
std::vector<std::size_t> relays(const Mesh& mesh, std::size_t n);

} // namespace xbee_sim
