// Packet loss on a generated network's links: loopback packets to a node
// several hops away come back as often as the links' loss shares say, the
// same ones for the same seed; the default network loses none.
#include "bench.h"
#include "frames.h"
#include "mesh.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

namespace {

using namespace sim_frames;
using xbee_sim::Mesh;

Address address_of(const xbee_sim::NodeIdentity& id) {
    Address a;
    for (int shift = 56; shift >= 0; shift -= 8) {
        a.push_back(static_cast<std::uint8_t>(xbee_sim::address64(id) >> shift));
    }
    a.push_back(static_cast<std::uint8_t>(id.my >> 8));
    a.push_back(static_cast<std::uint8_t>(id.my));
    return a;
}

// The router farthest from the coordinator's reach, by loss both ways.
std::size_t lossiest_router(const Mesh& m) {
    std::size_t best = 0;
    double worst = 1.0;
    for (std::size_t n = 1; n < m.nodes.size(); ++n) {
        const double back =
            xbee_sim::delivery_share(m, n, false) * xbee_sim::delivery_share(m, n, true);
        if (m.nodes[n].role == xbee_sim::Role::router && back < worst) {
            worst = back;
            best = n;
        }
    }
    return best;
}

struct Outcome {
    std::vector<bool> back;   // each packet's loopback came back
    std::size_t ack_failures; // 0x8B network ACK failure
};

// `count` loopback packets, one every 1.2 s (longer than a lost packet's 0x8B).
Outcome loop(Bench& bench, const Address& to, std::size_t count) {
    Outcome out{{}, 0};
    for (std::size_t i = 0; i < count; ++i) {
        const auto id = static_cast<std::uint8_t>(1 + i % 250);
        bench.send(explicit_request(to, 0xE8, 0xE8, 0x0012, 0xC105,
                                    {static_cast<std::uint8_t>(i), 0x55}, id));
        bool back = false;
        for (const Arrival& a : bench.run(1200)) {
            if (a.frame[0] == 0x91 && a.frame.back() == 0x55 &&
                a.frame[a.frame.size() - 2] == static_cast<std::uint8_t>(i)) {
                back = true;
            }
            if (a.frame[0] == 0x8B && a.frame[1] == id && a.frame[5] == 0x21) {
                ++out.ack_failures;
            }
        }
        out.back.push_back(back);
    }
    return out;
}

// The lossy mesh of these tests, powered up, its radio giving explicit
// output (AO 1).
void lossy_mesh(Bench& bench) {
    bench.network.set_mesh(60, 7);
    bench.network.power_up(bench.now);
    bench.run(100);
    bench.send(at("AO", {0x01}));
    bench.run(100);
}

TEST(SimPacketLoss, LoopbackOverLossyLinksIsLostAsOftenAsTheLinksSay) {
    Bench bench;
    lossy_mesh(bench);
    const Mesh& m = bench.network.mesh();
    const std::size_t target = lossiest_router(m);
    const double there = xbee_sim::delivery_share(m, target, false);
    const double lost_share = 1.0 - there * xbee_sim::delivery_share(m, target, true);
    // A fixture that shows the loss: several hops, a fair share lost.
    ASSERT_GE(xbee_sim::relays(m, target).size(), 1u);
    ASSERT_GT(lost_share, 0.1);
    ASSERT_LT(lost_share, 0.9);

    constexpr std::size_t count = 400;
    const Outcome got = loop(bench, address_of(m.nodes[target]), count);
    std::size_t lost = 0;
    for (bool b : got.back) {
        lost += !b;
    }
    const double n = count;
    const double spread = 3.0 * std::sqrt(lost_share * (1.0 - lost_share) / n);
    EXPECT_NEAR(lost_share, lost / n, spread) << lost << " of " << count << " lost";
    // The packets lost on the way there are those the 0x8B reports.
    const double failed = 1.0 - there;
    EXPECT_NEAR(failed, got.ack_failures / n, 3.0 * std::sqrt(failed * (1.0 - failed) / n));
    EXPECT_LE(got.ack_failures, lost);
}

TEST(SimPacketLoss, TheSameSeedLosesTheSamePackets) {
    std::vector<bool> runs[2];
    for (std::vector<bool>& run : runs) {
        Bench bench;
        lossy_mesh(bench);
        run =
            loop(bench,
                 address_of(bench.network.mesh().nodes[lossiest_router(bench.network.mesh())]), 40)
                .back;
    }
    EXPECT_EQ(runs[0], runs[1]);
    EXPECT_NE(std::vector<bool>(40, true), runs[0]); // it does lose some
}

TEST(SimPacketLoss, TheDefaultNetworkLosesNothing) {
    Bench bench;
    bench.send(at("AO", {0x01}));
    bench.run(100);
    for (const Address& to : {router_node, end_device_node}) {
        const Outcome got = loop(bench, to, 30);
        EXPECT_EQ(std::vector<bool>(30, true), got.back);
        EXPECT_EQ(0u, got.ack_failures);
    }
}

} // namespace
