// Explicit addressing (0x11), the output frame AO chooses, and the ZDO
// answers of every node.
#include "bench.h"
#include "frames.h"
#include "named.h"

#include <gtest/gtest.h>

#include <ostream>

using namespace sim_frames;

namespace {

constexpr std::uint32_t soon = 100;
constexpr std::uint16_t digi_profile = 0xC105;

const Bytes first_pan_le = {0x58, 0x4E, 0x7D, 0x0B, 0xC3, 0xA9, 0x61, 0x2F};

void explicit_output(Bench& bench) {
    bench.send(at("AO", {0x01}));
    bench.run(200);
}

struct ZdoCase : Named<ZdoCase> {
    Address to;
    std::uint16_t cluster;
    Bytes request;
    Bytes answer; // payload of the 0x91 on cluster | 0x8000
};

class SimZdo : public testing::TestWithParam<ZdoCase> {};

} // namespace

TEST_P(SimZdo, AnswersWithTheRequestsSequenceNumber) {
    const ZdoCase& c = GetParam();
    Bench bench;
    explicit_output(bench);
    bench.send(zdo(c.to, c.cluster, c.request));
    EXPECT_TRUE(arrived_as(
        {{1, soon, tx_status(1, network16(c.to), 0x00)},
         {250, 450, zdo_answer(c.to, static_cast<std::uint16_t>(c.cluster | 0x8000), c.answer)}},
        bench.run(1000)));
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Requests, SimZdo, testing::Values(
    ZdoCase{"RouterNodeDescriptor", router_node, 0x0002, {0x55, 0x84, 0x7D},
            {0x55, 0x00, 0x84, 0x7D,
             0x01,             // router
             0x40,             // 2.4 GHz
             0x8E,             // full function, mains, receiver on, address allocated
             0x1E, 0x10,       // manufacturer
             0x54, 0x54, 0x00, // buffer, incoming transfer
             0x00, 0x00,       // server mask
             0x54, 0x00,       // outgoing transfer
             0x00}},
    ZdoCase{"EndDeviceNodeDescriptor", end_device_node, 0x0002, {0x07, 0x21, 0x3E},
            {0x07, 0x00, 0x21, 0x3E, 0x02, 0x40, 0x80, 0x1E, 0x10, 0x54, 0x54, 0x00, 0x00, 0x00,
             0x54, 0x00, 0x00}},
    ZdoCase{"NodeDescriptorOfAnotherNode", router_node, 0x0002, {0x08, 0x21, 0x3E},
            {0x08, 0x81, 0x21, 0x3E}},
    ZdoCase{"ActiveEndpoints", router_node, 0x0005, {0x09, 0x84, 0x7D},
            {0x09, 0x00, 0x84, 0x7D, 0x02, 0xE6, 0xE8}},
    ZdoCase{"ActiveEndpointsOfAnotherNode", router_node, 0x0005, {0x19, 0x21, 0x3E},
            {0x19, 0x81, 0x21, 0x3E, 0x00}},
    ZdoCase{"DataEndpointDescriptor", end_device_node, 0x0004, {0x1A, 0x21, 0x3E, 0xE8},
            {0x1A, 0x00, 0x21, 0x3E, 0x0C,
             0xE8, 0x05, 0xC1, 0x00, 0x00, 0x00, // endpoint, profile, device, version
             0x01, 0x11, 0x00, 0x01, 0x11, 0x00}}, // in and out: cluster 0x0011
    ZdoCase{"DeviceEndpointDescriptor", router_node, 0x0004, {0x1B, 0x84, 0x7D, 0xE6},
            {0x1B, 0x00, 0x84, 0x7D, 0x08, 0xE6, 0x05, 0xC1, 0x00, 0x00, 0x00, 0x00, 0x00}},
    ZdoCase{"InactiveEndpoint", router_node, 0x0004, {0x1C, 0x84, 0x7D, 0x01},
            {0x1C, 0x83, 0x84, 0x7D, 0x00}},
    ZdoCase{"EndpointZeroIsNoApplication", router_node, 0x0004, {0x1D, 0x84, 0x7D, 0x00},
            {0x1D, 0x82, 0x84, 0x7D, 0x00}},
    ZdoCase{"SimpleDescriptorOfAnotherNode", router_node, 0x0004, {0x1E, 0x21, 0x3E, 0xE8},
            {0x1E, 0x81, 0x21, 0x3E, 0x00}},
    ZdoCase{"PermitJoiningAskedOfOneNode", router_node, 0x0036, {0x1F, 0x3C, 0x00}, {0x1F, 0x00}},
    ZdoCase{"InvalidRequestTypeKeepsTheAddresses", router_node, 0x0001,
            {0x20, 0x84, 0x7D, 0x02, 0x00},
            joined({{0x20, 0x80}, ieee_le(router_node), {0x84, 0x7D}})},
    ZdoCase{"OwnRoutingTable", coordinator_node, 0x0032, {0x21, 0x00},
            {0x21, 0x00, 0x01, 0x00, 0x01, 0x84, 0x7D, 0x00, 0x84, 0x7D}},
    ZdoCase{"OwnNodeDescriptor", coordinator_node, 0x0002, {0x22, 0x00, 0x00},
            {0x22, 0x00, 0x00, 0x00, 0x00, 0x40, 0x8F, 0x1E, 0x10, 0x54, 0x54, 0x00, 0x01, 0x00,
             0x54, 0x00, 0x00}},
    ZdoCase{"IeeeAddress", end_device_node, 0x0001, {0x0A, 0x21, 0x3E, 0x00, 0x00},
            joined({{0x0A, 0x00}, ieee_le(end_device_node), {0x21, 0x3E}})},
    ZdoCase{"NetworkAddress", router_node, 0x0000,
            joined({{0x0B}, ieee_le(router_node), {0x00, 0x00}}),
            joined({{0x0B, 0x00}, ieee_le(router_node), {0x84, 0x7D}})},
    ZdoCase{"NetworkAddressOfSomeoneElse", router_node, 0x0000,
            joined({{0x0C}, ieee_le(absent_node), {0x00, 0x00}}),
            joined({{0x0C, 0x81}, ieee_le(absent_node), {0xFF, 0xFF}})},
    ZdoCase{"RouterNeighbourTable", router_node, 0x0031, {0x0D, 0x00},
            joined({{0x0D, 0x00, 0x01, 0x00, 0x01}, // the end device is its parent's only
                              first_pan_le, ieee_le(coordinator_node), {0x00, 0x00},
                              {0x04, 0x01, 0x00, 0xD2}})}, // coordinator, awake, parent; depth 0
    ZdoCase{"NeighbourTableFromTheSecondEntry", coordinator_node, 0x0031, {0x0E, 0x01},
            joined({{0x0E, 0x00, 0x02, 0x01, 0x01},
                              first_pan_le, ieee_le(end_device_node), {0x21, 0x3E},
                              {0x12, 0x00, 0x01, 0x9C}})}, // end device, asleep when idle, child
    ZdoCase{"NeighbourTablePastItsEnd", router_node, 0x0031, {0x0F, 0x05},
            {0x0F, 0x00, 0x01, 0x05, 0x00}},
    ZdoCase{"EndDeviceKnowsOnlyItsParent", end_device_node, 0x0031, {0x10, 0x00},
            joined({{0x10, 0x00, 0x01, 0x00, 0x01},
                              first_pan_le, ieee_le(coordinator_node), {0x00, 0x00},
                              {0x04, 0x01, 0x00, 0x9C}})},
    ZdoCase{"RouterRoutingTable", router_node, 0x0032, {0x11, 0x00},
            {0x11, 0x00, 0x01, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00}},
    ZdoCase{"EndDeviceHasNoRoutingTable", end_device_node, 0x0032, {0x12, 0x00}, {0x12, 0x84}},
    ZdoCase{"UnknownRequest", router_node, 0x0038, {0x13}, {0x13, 0x84}},
    // Match_Desc_req: NWK, profile, input clusters, output clusters.
    ZdoCase{"MatchingEndpoint", router_node, 0x0006,
            {0x30, 0x84, 0x7D, 0x05, 0xC1, 0x01, 0x11, 0x00, 0x00},
            {0x30, 0x00, 0x84, 0x7D, 0x01, 0xE8}},
    ZdoCase{"MatchingByOutputClusterAnyProfile", end_device_node, 0x0006,
            {0x31, 0x21, 0x3E, 0xFF, 0xFF, 0x00, 0x01, 0x11, 0x00},
            {0x31, 0x00, 0x21, 0x3E, 0x01, 0xE8}},
    ZdoCase{"NoEndpointMatchesAskedAlone", router_node, 0x0006,
            {0x32, 0x84, 0x7D, 0x04, 0x01, 0x01, 0x06, 0x00, 0x00},
            {0x32, 0x00, 0x84, 0x7D, 0x00}},
    ZdoCase{"MatchOfAnotherNode", router_node, 0x0006,
            {0x33, 0x21, 0x3E, 0x05, 0xC1, 0x01, 0x11, 0x00, 0x00},
            {0x33, 0x81, 0x21, 0x3E, 0x00}},
    // Power_Desc_req: mode and sources available, source in use and its level.
    ZdoCase{"RouterOnMains", router_node, 0x0003, {0x34, 0x84, 0x7D},
            {0x34, 0x00, 0x84, 0x7D, 0x10, 0xC1}},
    ZdoCase{"EndDeviceOnAFullBattery", end_device_node, 0x0003, {0x35, 0x21, 0x3E},
            {0x35, 0x00, 0x21, 0x3E, 0x41, 0xC4}},
    ZdoCase{"PowerOfAnotherNode", router_node, 0x0003, {0x36, 0x21, 0x3E},
            {0x36, 0x81, 0x21, 0x3E}}),
    ZdoCase::by_name);
// clang-format on

TEST(SimZdo, AnswersAreKeptFromTheHostWithAoZero) {
    Bench bench;
    bench.send(zdo(router_node, 0x0002, {0x55, 0x84, 0x7D}));
    EXPECT_TRUE(arrived_as({{1, soon, tx_status(1, 0x7D84, 0x00)}}, bench.run(1500)));
}

TEST(SimZdo, OnlyTheNodeAskedForAnswersABroadcastAddressRequest) {
    Bench bench;
    explicit_output(bench);
    bench.send(zdo(everyone, 0x0000, joined({{0x21}, ieee_le(end_device_node), {0, 0}})));
    EXPECT_TRUE(
        arrived_as({{1, soon, tx_status(1, 0xFFFD, 0x00)},
                    {250, 450,
                     zdo_answer(end_device_node, 0x8000,
                                joined({{0x21, 0x00}, ieee_le(end_device_node), {0x21, 0x3E}}))}},
                   bench.run(1500)));
}

TEST(SimZdo, EveryNodeWithAMatchAnswersABroadcastMatchRequest) {
    Bench bench;
    explicit_output(bench);
    bench.send(zdo(everyone, 0x0006, {0x40, 0xFD, 0xFF, 0x05, 0xC1, 0x01, 0x11, 0x00, 0x00}));
    EXPECT_TRUE(arrived_as(
        {{1, soon, tx_status(1, 0xFFFD, 0x00)},
         {250, 450, zdo_answer(coordinator_node, 0x8006, {0x40, 0x00, 0x00, 0x00, 0x01, 0xE8})},
         {250, 450, zdo_answer(router_node, 0x8006, {0x40, 0x00, 0x84, 0x7D, 0x01, 0xE8})},
         {250, 1500, zdo_answer(end_device_node, 0x8006, {0x40, 0x00, 0x21, 0x3E, 0x01, 0xE8})}},
        bench.run(2000)));
}

struct SilentCase : Named<SilentCase> {
    std::uint16_t cluster;
    Bytes request;
};

class SimZdoBroadcast : public testing::TestWithParam<SilentCase> {};

// Only the broadcast's own 0x8B comes back: no node answers.
TEST_P(SimZdoBroadcast, NobodyAnswers) {
    Bench bench;
    explicit_output(bench);
    bench.send(zdo(everyone, GetParam().cluster, GetParam().request));
    EXPECT_TRUE(arrived_as({{1, soon, tx_status(1, 0xFFFD, 0x00)}}, bench.run(2000)));
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Requests, SimZdoBroadcast, testing::Values(
    SilentCase{"MatchWithNoMatchAnywhere", 0x0006,
               {0x41, 0xFD, 0xFF, 0x04, 0x01, 0x01, 0x06, 0x00, 0x00}},
    SilentCase{"ServiceNobodyServes", 0x0038, {0x42, 0x00, 0xF8, 0xFF, 0x07, 0x00}},
    SilentCase{"AnswerToNobodysQuestion", 0x8006, {0x43, 0x00, 0x00, 0x00, 0x00}}),
    SilentCase::by_name);
// clang-format on

struct OutputCase : Named<OutputCase> {
    std::uint8_t ao;
    Bytes request;
    Bytes echo;
};

class SimApiOutput : public testing::TestWithParam<OutputCase> {};

TEST_P(SimApiOutput, EchoComesBackAsAoAsks) {
    Bench bench;
    bench.send(at("AO", {GetParam().ao}));
    bench.run(200);
    bench.send(GetParam().request);
    EXPECT_TRUE(arrived_as({{1, soon, tx_status(1, 0x7D84, 0x00)}, {400, 1000, GetParam().echo}},
                           bench.run(1500)));
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Modes, SimApiOutput, testing::Values(
    OutputCase{"TransmitNative", 0, joined({{0x10, 0x01}, router_node, {0, 0}, bytes_of("hi")}),
               joined({{0x90}, router_node, {0x01}, bytes_of("hi")})},
    OutputCase{"TransmitExplicit", 1, joined({{0x10, 0x01}, router_node, {0, 0}, bytes_of("hi")}),
               explicit_received(router_node, 0xE8, 0xE8, 0x0011, digi_profile, bytes_of("hi"))},
    OutputCase{"ExplicitRequestNative", 0,
               explicit_request(router_node, 0xE8, 0xE8, 0x0011, digi_profile, bytes_of("hi")),
               joined({{0x90}, router_node, {0x01}, bytes_of("hi")})},
    OutputCase{"ExplicitKeepsEndpointsAndCluster", 1,
               explicit_request(router_node, 0x41, 0xE8, 0x1234, digi_profile, bytes_of("hi")),
               explicit_received(router_node, 0xE8, 0x41, 0x1234, digi_profile, bytes_of("hi"))},
    OutputCase{"ZdoPassThroughToo", 3,
               explicit_request(router_node, 0xE8, 0xE8, 0x0011, digi_profile, bytes_of("hi")),
               explicit_received(router_node, 0xE8, 0xE8, 0x0011, digi_profile, bytes_of("hi"))}),
    OutputCase::by_name);
// clang-format on

TEST(SimApiOutput, ExplicitRequestsFailLikeTransmitRequests) {
    Bench bench;
    bench.send(explicit_request(absent_node, 0xE8, 0xE8, 0x0011, digi_profile, bytes_of("x")));
    EXPECT_TRUE(arrived_as({{2000, 5500, tx_status(1, 0xFFFD, 0x24)}}, bench.run(6000)));
    bench.send(
        explicit_request(coordinator_node, 0xE8, 0xE8, 0x0011, digi_profile, bytes_of("x"), 2));
    EXPECT_TRUE(arrived_as({{1, soon, tx_status(2, 0xFFFD, 0x23)}}, bench.run(500)));
    bench.send(explicit_request(router_node, 0xE8, 0xE8, 0x0011, digi_profile, Bytes(85, 'x'), 3));
    EXPECT_TRUE(arrived_as({{1, 200, tx_status(3, 0xFFFD, 0x74)}}, bench.run(500))); // a long frame
}

// The example frame of the radio's user guide: a broadcast NWK_addr_req for
// 0x0013A20040401234, which no node here has.
TEST(SimZdo, TakesTheUserGuidesExampleFrameAndNobodyAnswersIt) {
    Bench bench;
    explicit_output(bench);
    bench.send_raw({0x7E, 0x00, 0x1F, 0x11, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xFF,
                    0xFF, 0xFF, 0xFE, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x44,
                    0x34, 0x12, 0x40, 0x40, 0x00, 0xA2, 0x13, 0x00, 0x00, 0x00, 0x33});
    EXPECT_TRUE(arrived_as({{1, soon, tx_status(1, 0xFFFD, 0x00)}}, bench.run(1500)));
}

struct LackingCase : Named<LackingCase> {
    std::uint8_t endpoint;
    std::uint16_t profile;
};

class SimEchoEndpoint : public testing::TestWithParam<LackingCase> {};

// The router has 0xE6 and 0xE8 on Digi's profile: what goes elsewhere is
// dropped once delivered, and only its data endpoint echoes.
TEST_P(SimEchoEndpoint, NothingComesBackFromAnEndpointThatDoesNotEcho) {
    Bench bench;
    bench.send(at("AO", {1}));
    bench.run(200);
    bench.send(explicit_request(router_node, 0x01, GetParam().endpoint, 0x0006, GetParam().profile,
                                {0x01, 0x07, 0x00, 0x00, 0x00}));
    EXPECT_TRUE(arrived_as({{1, soon, tx_status(1, 0x7D84, 0x00)}}, bench.run(1500)));
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Endpoints, SimEchoEndpoint, testing::Values(
    LackingCase{"ZclToAnEndpointItLacks", 0x01, 0x0104},
    LackingCase{"DataEndpointOnAnotherProfile", 0xE8, 0x0104},
    LackingCase{"DeviceObjectEndpoint", 0xE6, digi_profile}),
    LackingCase::by_name);
// clang-format on

struct LoopbackCase : Named<LoopbackCase> {
    Address to;
    std::uint8_t ao;
    Bytes back;
};

class SimLoopback : public testing::TestWithParam<LoopbackCase> {};

// Every XBee, not only the echo router, sends cluster 0x0012 of its data
// endpoint back to the sender's endpoint: once, as AO asks.
TEST_P(SimLoopback, ThePayloadComesBackOnce) {
    const LoopbackCase& c = GetParam();
    Bench bench;
    bench.send(at("AO", {c.ao}));
    bench.run(200);
    bench.send(explicit_request(c.to, 0x41, 0xE8, 0x0012, digi_profile, bytes_of("ping")));
    const std::vector<Arrival> got = bench.run(2000);
    ASSERT_EQ(2u, got.size());
    EXPECT_EQ(tx_status(1, network16(c.to), 0x00), got[0].frame);
    EXPECT_EQ(c.back, got[1].frame);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Nodes, SimLoopback, testing::Values(
    LoopbackCase{"EchoRouterExplicit", router_node, 1,
                 explicit_received(router_node, 0xE8, 0x41, 0x0012, digi_profile, bytes_of("ping"))},
    LoopbackCase{"EndDeviceNative", end_device_node, 0,
                 joined({{0x90}, end_device_node, {0x41}, bytes_of("ping")})}),
    LoopbackCase::by_name);
// clang-format on

// DB: the last hop's signal strength, from the link's LQI (router 0xD2:
// about -51 dBm, the end device 0x9C: about -64 dBm), a little noise apart.
TEST(SimSignalStrength, EachEndReportsTheLinkItLastHeard) {
    Bench bench;
    bench.send(explicit_request(end_device_node, 0x41, 0xE8, 0x0012, digi_profile, bytes_of("x")));
    bench.run(2000);
    bench.send(at("DB"));
    std::vector<Arrival> got = bench.run(200);
    ASSERT_EQ(1u, got.size());
    const std::uint8_t from_end_device = got[0].frame.back();
    EXPECT_GE(from_end_device, 62);
    EXPECT_LE(from_end_device, 66);
    bench.send(transmit(router_node, bytes_of("y")));
    bench.run(1500);
    bench.send(at("DB"));
    bench.send(remote(router_node, "DB", {}, 2));
    got = bench.run(500);
    ASSERT_EQ(2u, got.size());
    for (const Arrival& a : got) {
        EXPECT_GE(a.frame.back(), 49) << hex_text(a.frame);
        EXPECT_LE(a.frame.back(), 53) << hex_text(a.frame);
    }
}
