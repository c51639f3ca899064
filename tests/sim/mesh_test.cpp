// Generated networks: the join rules the tree keeps, its depth and reach,
// the same network for the same seed, and what the radios answer about it.
#include "bench.h"
#include "mesh.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace {

using xbee_sim::Mesh;
using xbee_sim::Role;

bool hears(const Mesh& m, std::size_t a, std::size_t b) {
    return m.heard.count({a, b}) != 0;
}

struct Drawn {
    std::size_t extra;
    std::uint64_t seed;
};

class GeneratedMesh : public testing::TestWithParam<Drawn> {};

TEST_P(GeneratedMesh, JoinsATreeAsTheRulesAllowDeeperThanOneHop) {
    const auto mesh = xbee_sim::generate_mesh(GetParam().extra, GetParam().seed);
    const Mesh& m = *mesh;
    ASSERT_EQ(3 + GetParam().extra, m.nodes.size()); // nobody was left without a parent
    std::size_t deepest = 0, out_of_reach = 0;
    for (std::size_t n = 1; n < m.nodes.size(); ++n) {
        SCOPED_TRACE(m.nodes[n].ni);
        const std::size_t p = m.parent[n];
        ASSERT_LT(p, m.nodes.size());
        EXPECT_NE(Role::end_device, m.nodes[p].role);
        EXPECT_TRUE(hears(m, n, p) && hears(m, p, n)) << "a parent out of range";
        if (m.nodes[n].role == Role::end_device) {
            EXPECT_EQ(m.nodes[p].my, m.nodes[n].parent); // as ND and MP report it
            EXPECT_EQ(std::vector<std::size_t>{p}, m.table[n]);
        }
        deepest = std::max(deepest, xbee_sim::depth(m, n));
        out_of_reach += !hears(m, xbee_sim::coordinator_index, n);
        for (std::size_t other = 1; other < n; ++other) {
            EXPECT_NE(m.nodes[other].my, m.nodes[n].my);
        }
    }
    for (std::size_t p = 0; p < m.nodes.size(); ++p) {
        std::size_t routers = 0, end_devices = 0;
        for (std::size_t n = 0; n < m.nodes.size(); ++n) {
            if (m.parent[n] == p) {
                ++(m.nodes[n].role == Role::end_device ? end_devices : routers);
            }
        }
        EXPECT_LE(routers, xbee_sim::router_routers);
        EXPECT_LE(end_devices,
                  p == 0 ? xbee_sim::coordinator_end_devices : xbee_sim::router_end_devices);
    }
    EXPECT_GE(deepest, 2u);
    EXPECT_GT(out_of_reach, 0u);
}

INSTANTIATE_TEST_SUITE_P(Seeds, GeneratedMesh,
                         testing::Values(Drawn{20, 1}, Drawn{50, 7}, Drawn{100, 2},
                                         Drawn{250, 99}));

TEST(GeneratedMesh, TheSameSeedDrawsTheSameNetworkAnotherAnother) {
    const auto a = xbee_sim::generate_mesh(30, 7);
    const auto b = xbee_sim::generate_mesh(30, 7);
    const auto c = xbee_sim::generate_mesh(30, 8);
    EXPECT_EQ(a->parent, b->parent);
    EXPECT_EQ(a->heard, b->heard);
    EXPECT_NE(a->heard, c->heard);
    // The default three keep who they are.
    for (std::size_t n = 0; n < xbee_sim::nodes.size(); ++n) {
        EXPECT_EQ(xbee_sim::address64(xbee_sim::nodes[n]), xbee_sim::address64(a->nodes[n]));
        EXPECT_EQ(xbee_sim::default_mesh().parent[n], a->parent[n]);
    }
}

TEST(GeneratedMesh, ARouterCountsTheEndDevicesThatJoinedIt) {
    Bench bench;
    bench.network.set_mesh(50, 7);
    bench.network.power_up(bench.now);
    bench.run(100);
    const Mesh& m = bench.network.mesh();
    // A generated router with end-device children, asked for NC remotely.
    for (std::size_t r = 3; r < m.nodes.size(); ++r) {
        std::size_t children = 0;
        for (std::size_t n = 0; n < m.nodes.size(); ++n) {
            children += m.parent[n] == r && m.nodes[n].role == Role::end_device;
        }
        if (m.nodes[r].role != Role::router || children == 0) {
            continue;
        }
        const xbee_sim::NodeIdentity& id = m.nodes[r];
        Bytes request = {0x17, 0x01, 0x00, 0x13, 0xA2, 0x00};
        for (int shift = 24; shift >= 0; shift -= 8) {
            request.push_back(static_cast<std::uint8_t>(id.sl >> shift));
        }
        for (std::uint8_t b : {std::uint8_t(id.my >> 8), std::uint8_t(id.my), std::uint8_t(0x02),
                               std::uint8_t('N'), std::uint8_t('C')}) {
            request.push_back(b);
        }
        bench.send(request);
        const std::vector<Arrival> got = bench.run(200);
        ASSERT_EQ(1u, got.size());
        EXPECT_EQ(0x97, got[0].frame[0]);
        EXPECT_EQ(0x00, got[0].frame[14]); // OK
        EXPECT_EQ(xbee_sim::router_end_devices - children, got[0].frame.back());
        return;
    }
    FAIL() << "no router with end-device children";
}

} // namespace

// With other makers' devices the same tree is drawn, a mix of kinds in it:
// plugs among the routers, sensors among the end devices, none with Digi's
// address block or a node identifier; and the two of the default network.
TEST(GeneratedMesh, OtherMakersDevicesMixInWithoutChangingTheTree) {
    const auto plain = xbee_sim::generate_mesh(60, 7);
    const auto mixed = xbee_sim::generate_mesh(60, 7, true);
    ASSERT_EQ(plain->nodes.size() + 2, mixed->nodes.size());
    std::size_t plugs = 0, sensors = 0;
    for (std::size_t n = 0; n < mixed->nodes.size(); ++n) {
        const xbee_sim::NodeIdentity& id = mixed->nodes[n];
        if (n < plain->nodes.size()) {
            EXPECT_EQ(plain->nodes[n].role, id.role) << n;
            EXPECT_EQ(plain->parent[n], mixed->parent[n]) << n;
            EXPECT_EQ(plain->nodes[n].my, id.my) << n;
        }
        if (id.kind == xbee_sim::Kind::xbee) {
            EXPECT_EQ(0x0013A200u, id.sh) << n;
            continue;
        }
        EXPECT_NE(0x0013A200u, id.sh) << n;
        EXPECT_STREQ("", id.ni) << n;
        const bool plug = id.kind == xbee_sim::Kind::smart_plug;
        EXPECT_EQ(plug ? Role::router : Role::end_device, id.role) << n;
        ++(plug ? plugs : sensors);
    }
    EXPECT_GT(plugs, 1u);
    EXPECT_GT(sensors, 1u);
}
