// What a coordinator stack relies on: broadcasts that reach their group,
// the Device_annce of every node that joins, and joining opened by ZDO.
#include "bench.h"
#include "frames.h"
#include "named.h"

#include <gtest/gtest.h>

#include <array>
#include <ostream>

using namespace sim_frames;

namespace {

constexpr std::uint32_t soon = 100;

void explicit_output(Bench& bench) {
    bench.send(at("AO", {0x01}));
    bench.run(200);
}

Address broadcast(std::uint64_t address64, std::uint16_t address16) {
    Address a;
    for (int shift = 56; shift >= 0; shift -= 8) {
        a.push_back(static_cast<std::uint8_t>(address64 >> shift));
    }
    a.push_back(static_cast<std::uint8_t>(address16 >> 8));
    a.push_back(static_cast<std::uint8_t>(address16));
    return a;
}

// Device_annce: sequence, NWK and IEEE address, capability.
Bytes announce(const Address& from, std::uint8_t sequence, std::uint8_t capability) {
    return zdo_answer(from, 0x0013,
                      joined({{sequence, from[9], from[8]}, ieee_le(from), {capability}}), true);
}

constexpr std::uint8_t router_capability = 0x8E;  // full function, mains, receiver on
constexpr std::uint8_t sleeper_capability = 0x80; // none of those

struct GroupCase : Named<GroupCase> {
    Address to;
    bool end_device_sleeps;
    std::array<bool, 3> reached; // coordinator, router, end device
};

class SimBroadcast : public testing::TestWithParam<GroupCase> {};

} // namespace

// Each node is asked for its own IEEE address by broadcast: it answers if
// the broadcast reached it.
TEST_P(SimBroadcast, ReachesItsGroupOnly) {
    const GroupCase& c = GetParam();
    const std::array<const Address*, 3> asked = {&coordinator_node, &router_node, &end_device_node};
    for (std::size_t k = 0; k < asked.size(); ++k) {
        const Address& node = *asked[k];
        Bench bench;
        explicit_output(bench);
        if (!c.end_device_sleeps) {
            bench.send(remote(end_device_node, "SM", {0x00}, 2));
            bench.run(200);
        }
        bench.send(zdo(c.to, 0x0001, {0x30, node[9], node[8], 0x00, 0x00}));
        std::vector<Expect> expected = {{1, soon, tx_status(1, 0xFFFD, 0x00)}};
        if (c.reached[k]) {
            expected.push_back(
                {250, 450,
                 zdo_answer(node, 0x8001,
                            joined({{0x30, 0x00}, ieee_le(node), {node[9], node[8]}}))});
        }
        EXPECT_TRUE(arrived_as(expected, bench.run(1000))) << "node " << k;
    }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Groups, SimBroadcast, testing::Values(
    GroupCase{"AllByItsShortAddress", broadcast(0xFFFF, 0xFFFF), true, {true, true, true}},
    GroupCase{"AllWithEveryBitOfThe64BitField", broadcast(~0ull, 0xFFFF), true, {true, true, true}},
    GroupCase{"AllInTheRadiosOwnForm", broadcast(0xFFFF, 0xFFFE), true, {true, true, true}},
    GroupCase{"AwakeLeavesOutTheSleeper", broadcast(0xFFFD, 0xFFFD), true, {true, true, false}},
    GroupCase{"AwakeTakesAnEndDeviceThatStaysAwake", broadcast(0xFFFD, 0xFFFD), false,
              {true, true, true}},
    GroupCase{"RoutersAndCoordinator", broadcast(0xFFFC, 0xFFFC), true, {true, true, false}},
    GroupCase{"RoutersWhateverThe64BitField", broadcast(0xFFFF, 0xFFFC), false,
              {true, true, false}}),
    GroupCase::by_name);
// clang-format on

// A remote command by broadcast too: only one answer, and only the group acts.
TEST(SimBroadcast, RemoteCommandReachesItsGroupOnly) {
    Bench bench;
    bench.send(remote(broadcast(0xFFFF, 0xFFFC), "NI", bytes_of("ALL")));
    EXPECT_TRUE(arrived_as({{1, soon, remote_answer(router_node, "NI", 0)}}, bench.run(500)));
    bench.send(remote(router_node, "NI", {}, 2));
    EXPECT_TRUE(arrived_as({{1, soon, remote_answer(router_node, "NI", 0, bytes_of("ALL"), 2)}},
                           bench.run(500)));
    bench.send(remote(end_device_node, "NI", {}, 3));
    EXPECT_TRUE(
        arrived_as({{1, soon, remote_answer(end_device_node, "NI", 0, bytes_of("SENSOR-END"), 3)}},
                   bench.run(500)));
}

TEST(SimAnnounce, RouterAnnouncesItselfAfterItsNetworkReset) {
    Bench bench;
    explicit_output(bench);
    bench.send(remote(router_node, "NR", {0x00}));
    // Its power-up join announced itself (seq 1) and the end device's (2),
    // while AO 0 kept them from the host.
    EXPECT_TRUE(arrived_as({{1, soon, remote_answer(router_node, "NR", 0)},
                            {1700, 2000, announce(router_node, 3, router_capability)}},
                           bench.run(2500)));
}

TEST(SimAnnounce, RouterAnnouncesItselfAfterItsRestart) {
    Bench bench;
    explicit_output(bench);
    bench.send(remote(router_node, "FR"));
    EXPECT_TRUE(arrived_as({{1, soon, remote_answer(router_node, "FR", 0)},
                            {700, 1000, announce(router_node, 3, router_capability)}},
                           bench.run(1500)));
}

TEST(SimAnnounce, EveryNodeAnnouncesItselfOnTheNewNetwork) {
    Bench bench;
    explicit_output(bench);
    bench.send(at("ID", {0x12, 0x34}));
    EXPECT_TRUE(arrived_as({{1, soon, at_answer("ID", 0)},
                            {300, 400, modem_status(0x03)},
                            {900, 1000, modem_status(0x06)},
                            {1700, 2000, announce(router_node, 3, router_capability)},
                            {1700, 2000, announce(end_device_node, 4, sleeper_capability)}},
                           bench.run(2500)));
}

TEST(SimAnnounce, NodesAnnounceThemselvesAfterThePowerUpFrames) {
    Bench bench;
    explicit_output(bench);
    bench.send(at("WR", {}, 2));
    bench.run(soon);
    bench.network.power_up(bench.now);
    bench.sent_at = bench.now;
    EXPECT_TRUE(arrived_as({{1, soon, modem_status(0x00)},
                            {1, soon, modem_status(0x06)},
                            {1, soon, announce(router_node, 1, router_capability)},
                            {1, soon, announce(end_device_node, 2, sleeper_capability)}},
                           bench.run(500)));
}

// With NJ 0 the nodes find the new network closed; a permit broadcast to the
// routers and the coordinator, unanswered, lets them in.
TEST(SimPermitJoining, BroadcastOpensJoiningAndGetsNoAnswer) {
    Bench bench;
    explicit_output(bench);
    bench.send(at("NJ", {0x00}));
    bench.run(soon);
    bench.send(at("ID", {0x12, 0x34}, 2));
    EXPECT_TRUE(arrived_as({{1, soon, at_answer("ID", 0, {}, 2)},
                            {300, 400, modem_status(0x03)},
                            {900, 1000, modem_status(0x06)}},
                           bench.run(3000)));
    bench.send(zdo(broadcast(0xFFFC, 0xFFFC), 0x0036, {0x40, 0x3C, 0x00}, 3));
    EXPECT_TRUE(arrived_as({{1, soon, tx_status(3, 0xFFFD, 0x00)},
                            {700, 1000, announce(router_node, 3, router_capability)},
                            {700, 1000, announce(end_device_node, 4, sleeper_capability)}},
                           bench.run(2000)));
}
