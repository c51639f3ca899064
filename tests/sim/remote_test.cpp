// The network behind the coordinator: transmit requests, remote AT commands,
// node identification and IO samples.
#include "bench.h"
#include "frame_table.h"
#include "frames.h"
#include "named.h"

#include <gtest/gtest.h>

#include <ostream>

using namespace sim_frames;

namespace {

constexpr std::uint32_t soon = 100;

// Addresses of no node, and of the coordinator's own radio unresolved.
const Address coordinator = {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
const Address own = {0x00, 0x13, 0xA2, 0x00, 0x40, 0xA1, 0xC0, 0xD1, 0xFF, 0xFE};
const Address router_unresolved = {0x00, 0x13, 0xA2, 0x00, 0x40, 0x52, 0x2B, 0xAA, 0xFF, 0xFE};

} // namespace

// A request and every frame it brings, each within its window.
struct Exchange : Named<Exchange> {
    Bytes request;
    std::vector<Expect> out;
};

class SimTransmit : public testing::TestWithParam<Exchange> {};

TEST_P(SimTransmit, ReportsDeliveryAsARadioDoes) {
    Bench bench;
    bench.send(GetParam().request);
    EXPECT_TRUE(arrived_as(GetParam().out, bench.run(7000)));
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Destinations, SimTransmit, testing::Values(
    Exchange{"RouterEchoesWellAfterTheStatus", transmit(router_node, bytes_of("hello")),
                 {{1, soon, tx_status(1, 0x7D84, 0x00, 0x00)},
                  {400, 1000, received(router_node, 0x01, bytes_of("hello"))}}},
    Exchange{"BroadcastReachesTheRouterToo", transmit(everyone, bytes_of("all")),
                 {{1, soon, tx_status(1, 0xFFFD, 0x00, 0x00)},
                  {400, 1000, received(router_node, 0x01, bytes_of("all"))}}},
    Exchange{"EndDeviceTakesItSilently", transmit(end_device_node, bytes_of("x")),
                 {{1, soon, tx_status(1, 0x3E21, 0x00, 0x00)}}},
    Exchange{"UnresolvedAddressNeedsDiscovery", transmit(router_unresolved, bytes_of("a")),
                 {{1, soon, tx_status(1, 0x7D84, 0x00, 0x01)},
                  {400, 1000, received(router_node, 0x01, bytes_of("a"))}}},
    Exchange{"AbsentAddressIsNotFoundAfterDiscovery", transmit(absent_node, bytes_of("anyone")),
                 {{2000, 5500, tx_status(1, 0xFFFD, 0x24, 0x00)}}},
    Exchange{"CoordinatorAddressIsItself", transmit(coordinator, bytes_of("me")),
                 {{1, soon, tx_status(1, 0xFFFD, 0x23, 0x00)}}},
    Exchange{"OwnSerialNumberIsItself", transmit(own, bytes_of("me")),
                 {{1, soon, tx_status(1, 0xFFFD, 0x23, 0x00)}}},
    Exchange{"FrameIdZeroSuppressesOnlyTheStatus", transmit(router_node, bytes_of("quiet"), 0),
                 {{400, 1000, received(router_node, 0x01, bytes_of("quiet"))}}},
    Exchange{"PayloadTooLarge", transmit(router_node, Bytes(85, 'x')),
                 {{1, 200, tx_status(1, 0xFFFD, 0x74, 0x00)}}}),
    Exchange::by_name);
// clang-format on

TEST(SimTransmit, NeedsNoDiscoveryOnceTheAddressIsKnown) {
    Bench bench;
    bench.send(transmit(router_unresolved, bytes_of("a")));
    bench.run(1500);
    bench.send(transmit(router_unresolved, bytes_of("b"), 2));
    EXPECT_TRUE(arrived_as({{1, soon, tx_status(2, 0x7D84, 0x00, 0x00)},
                            {400, 1000, received(router_node, 0x01, bytes_of("b"))}},
                           bench.run(1500)));
}

namespace {
const Bytes end_device_sample = {
    0x01,       // one sample set
    0x00, 0x1C, // digital mask: DIO2, DIO3, DIO4
    0x02,       // analog mask: AD1
    0x00, 0x14, // digital levels: DIO2 and DIO4 high
    0x02, 0x25, // AD1
};
// The sample as the end device sends it every IR milliseconds.
const Bytes end_device_sample_sent = joined({{0x92}, end_device_node, {0x01}, end_device_sample});
} // namespace

class SimRemoteAt : public testing::TestWithParam<Exchange> {};

TEST_P(SimRemoteAt, AnswersOverTheAir) {
    Bench bench;
    bench.send(GetParam().request);
    EXPECT_TRUE(arrived_as(GetParam().out, bench.run(6000)));
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Commands, SimRemoteAt, testing::Values(
    Exchange{"RouterNodeIdentifier", remote(router_node, "NI"),
               {{1, soon, remote_answer(router_node, "NI", 0, bytes_of("ECHO-ROUTER"))}}},
    Exchange{"EndDeviceParent", remote(end_device_node, "MP"),
               {{1, soon, remote_answer(end_device_node, "MP", 0, {0x00, 0x00})}}},
    Exchange{"EndDeviceFirmware", remote(end_device_node, "VR"),
               {{1, soon, remote_answer(end_device_node, "VR", 0, {0x29, 0xA7})}}},
    Exchange{"UnknownCommand", remote(router_node, "QQ"),
               {{1, soon, remote_answer(router_node, "QQ", 2)}}},
    Exchange{"OutOfRange", remote(router_node, "PL", {0x05}),
               {{1, soon, remote_answer(router_node, "PL", 3)}}},
    Exchange{"ForcedSample", remote(end_device_node, "IS"),
               {{1, soon, remote_answer(end_device_node, "IS", 0, end_device_sample)}}},
    Exchange{"NothingToSample", remote(router_node, "IS"),
               {{1, soon, remote_answer(router_node, "IS", 1)}}},
    Exchange{"AbsentNodeFailsAfterTheTimeOut", remote(absent_node, "SL"),
               {{1000, 5000, remote_answer(absent_node, "SL", 4)}}},
    Exchange{"BroadcastGetsOneAnswer", remote(everyone, "NJ"),
               {{1, soon, remote_answer(router_node, "NJ", 0, {0xFF})}}},
    Exchange{"ToItselfTheCoordinatorAnswers", remote(coordinator, "MY"),
               {{1, soon, remote_answer(coordinator_node,
                                        "MY", 0, {0x00, 0x00})}}},
    Exchange{"FrameIdZeroSuppressesTheAnswer", remote(router_node, "NI", {}, 0), {}},
    Exchange{"RouterButtonAnnouncesIt", remote(router_node, "CB", {0x01}),
               {{1, soon, remote_answer(router_node, "CB", 0)},
                {400, 1000, data_of(node_identification_echo_router)}}},
    Exchange{"EndDeviceButtonAnnouncesIt", remote(end_device_node, "CB", {0x01}),
               {{1, soon, remote_answer(end_device_node, "CB", 0)},
                {400, 1000, data_of(node_identification_sensor_end)}}}),
    Exchange::by_name);
// clang-format on

TEST(SimRemoteAt, KeepsAChangeWithoutApplyPendingUntilAc) {
    Bench bench;
    bench.send(remote(router_node, "NI", bytes_of("LATER"), 1, 0x00));
    bench.run(300);
    bench.send(remote(router_node, "NI", {}, 2, 0x00));
    EXPECT_TRUE(
        arrived_as({{1, soon, remote_answer(router_node, "NI", 0, bytes_of("ECHO-ROUTER"), 2)}},
                   bench.run(300)));
    bench.send(remote(router_node, "AC", {}, 3));
    bench.run(300);
    bench.send(remote(router_node, "NI", {}, 4));
    EXPECT_TRUE(arrived_as({{1, soon, remote_answer(router_node, "NI", 0, bytes_of("LATER"), 4)}},
                           bench.run(300)));
}

TEST(SimRemoteAt, SamplesEveryIrMillisecondsOnceIrIsSetAndStopsWithIrZero) {
    Bench bench;
    bench.send(remote(end_device_node, "IR", {0x02, 0x58})); // 600 ms
    EXPECT_TRUE(arrived_as({{1, soon, remote_answer(end_device_node, "IR", 0)},
                            {600, 700, end_device_sample_sent},
                            {1200, 1300, end_device_sample_sent},
                            {1800, 1900, end_device_sample_sent}},
                           bench.run(1950)));
    bench.send(remote(end_device_node, "IR", {0x00}, 2));
    EXPECT_TRUE(
        arrived_as({{1, soon, remote_answer(end_device_node, "IR", 0, {}, 2)}}, bench.run(3000)));
}

namespace {
struct WakeSampling : Named<WakeSampling> {
    Bytes st, ir;              // awake ms after data, sample period ms
    std::vector<Expect> after; // what comes after the SM answer: ms after the SM send
};
class SimWakeSampling : public testing::TestWithParam<WakeSampling> {};
} // namespace

// Asleep 1 s at a time: no samples while asleep, one as it wakes, then every
// IR while awake for ST. Set up while it stays awake (SM 0), then SM 4.
TEST_P(SimWakeSampling, SamplesOnlyWhileAwake) {
    const WakeSampling& c = GetParam();
    Bench bench;
    bench.send(remote(end_device_node, "SM", {0x00}, 5));
    bench.run(200);
    bench.send(remote(end_device_node, "SP", {0x00, 0x64}));
    bench.run(200);
    bench.send(remote(end_device_node, "ST", c.st, 2));
    bench.run(200);
    bench.send(remote(end_device_node, "IR", c.ir, 3));
    bench.run(soon);
    bench.send(remote(end_device_node, "SM", {0x04}, 4));
    std::vector<Expect> out = {{1, soon, remote_answer(end_device_node, "SM", 0, {}, 4)}};
    out.insert(out.end(), c.after.begin(), c.after.end());
    EXPECT_TRUE(arrived_as(out, bench.run(3000)));
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Cycles, SimWakeSampling, testing::Values(
    // Awake 100 ms: a sample only as it wakes, not every 300 ms.
    WakeSampling{{"OneSampleAWake"}, {0x00, 0x64}, {0x01, 0x2C},
                 {{1100, 1250, end_device_sample_sent}, {2200, 2400, end_device_sample_sent}}},
    // Awake 700 ms: every 300 ms since IR was set until it sleeps; at its
    // wake one at once, then twice more 300 ms apart.
    WakeSampling{{"EveryIrWhileAwake"}, {0x02, 0xBC}, {0x01, 0x2C},
                 {{200, 300, end_device_sample_sent}, {500, 600, end_device_sample_sent},
                  {1700, 1850, end_device_sample_sent}, {2000, 2150, end_device_sample_sent},
                  {2300, 2450, end_device_sample_sent}}}),
    WakeSampling::by_name);
// clang-format on

TEST(SimRemoteAt, SamplesWhatTheLinesAreSetTo) {
    Bench bench;
    bench.send(remote(end_device_node, "D1", {0x00})); // AD1 off
    bench.run(200);
    bench.send(remote(end_device_node, "D2", {0x04}, 2)); // DIO2 driven low
    bench.run(200);
    bench.send(remote(end_device_node, "IS", {}, 3));
    const Bytes sample = {
        0x01,       // one sample set
        0x00, 0x1C, // digital mask: DIO2, DIO3, DIO4
        0x00,       // analog mask: none
        0x00, 0x10, // digital levels: only DIO4 high
    };
    EXPECT_TRUE(arrived_as({{1, soon, remote_answer(end_device_node, "IS", 0, sample, 3)}},
                           bench.run(300)));
}

TEST(SimRemoteAt, ForgetsIrWhenTheNodeRestartsWithoutWr) {
    Bench bench;
    bench.send(remote(end_device_node, "IR", {0x03, 0xE8})); // 1 s
    bench.run(200);
    bench.send(remote(end_device_node, "FR", {}, 2));
    EXPECT_TRUE(
        arrived_as({{1, soon, remote_answer(end_device_node, "FR", 0, {}, 2)}}, bench.run(4000)));
}

TEST(SimCoordinator, LosesWhatNodesSendWhileItRestarts) {
    Bench bench;
    bench.send(remote(end_device_node, "IR", {0x01, 0x90})); // 400 ms
    bench.run(100);
    bench.send(joined({{0x08, 0x02}, {'F', 'R'}}));
    // Samples fall due about 300 and 700 ms from here, while it reboots.
    EXPECT_TRUE(arrived_as({{1, soon, {0x88, 0x02, 'F', 'R', 0x00}},
                            {350, 1000, data_of(modem_status_watchdog)},
                            {650, 1500, data_of(modem_status_started)},
                            {1100, 1200, end_device_sample_sent}},
                           bench.run(1200)));
}
