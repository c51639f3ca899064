// The network behind the coordinator: transmit requests, remote AT commands,
// node identification and IO samples.
#include "bench.h"

#include <gtest/gtest.h>

#include <ostream>

namespace {

constexpr std::uint32_t soon = 100;

using Address = std::vector<std::uint8_t>; // 8 bytes of 64-bit, 2 of 16-bit address

const Address router = {0x00, 0x13, 0xA2, 0x00, 0x40, 0x52, 0x2B, 0xAA, 0x7D, 0x84};
const Address end_device = {0x00, 0x13, 0xA2, 0x00, 0x40, 0x62, 0xF1, 0xE3, 0x3E, 0x21};
const Address absent = {0x00, 0x13, 0xA2, 0x00, 0x40, 0xDE, 0xAD, 0x01, 0xFF, 0xFE};
const Address broadcast = {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFE};
const Address coordinator = {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
const Address own = {0x00, 0x13, 0xA2, 0x00, 0x40, 0xA1, 0xC0, 0xD1, 0xFF, 0xFE};
const Address router_unresolved = {0x00, 0x13, 0xA2, 0x00, 0x40, 0x52, 0x2B, 0xAA, 0xFF, 0xFE};

Bytes join(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) {
        out.insert(out.end(), p.begin(), p.end());
    }
    return out;
}

Bytes text(const char* s) {
    return Bytes(s, s + std::char_traits<char>::length(s));
}

// ZigBee Transmit Request as the terminal builds it: radius 0, options 0.
Bytes transmit(const Address& to, const Bytes& data, std::uint8_t id = 1) {
    return join({{0x10, id}, to, {0x00, 0x00}, data});
}

Bytes tx_status(std::uint8_t id, std::uint16_t reached, std::uint8_t delivery,
                std::uint8_t discovery) {
    return {0x8B,
            id,
            static_cast<std::uint8_t>(reached >> 8),
            static_cast<std::uint8_t>(reached),
            0x00, // retries
            delivery,
            discovery};
}

Bytes received(const Address& from, std::uint8_t options, const Bytes& data) {
    return join({{0x90}, from, {options}, data});
}

// Remote AT Command Request with "apply changes".
Bytes remote(const Address& to, const char* command, const Bytes& parameter = {},
             std::uint8_t id = 1, std::uint8_t options = 0x02) {
    return join(
        {{0x17, id},
         to,
         {options, static_cast<std::uint8_t>(command[0]), static_cast<std::uint8_t>(command[1])},
         parameter});
}

Bytes remote_answer(const Address& from, const char* command, std::uint8_t status,
                    const Bytes& data = {}, std::uint8_t id = 1) {
    return join(
        {{0x97, id},
         from,
         {static_cast<std::uint8_t>(command[0]), static_cast<std::uint8_t>(command[1]), status},
         data});
}

} // namespace

struct TransmitCase {
    const char* name;
    Bytes request;
    std::vector<Expect> out;
};

void PrintTo(const TransmitCase& c, std::ostream* os) {
    *os << c.name;
}

class SimTransmit : public testing::TestWithParam<TransmitCase> {};

TEST_P(SimTransmit, ReportsDeliveryAsARadioDoes) {
    Bench bench;
    bench.send(GetParam().request);
    EXPECT_TRUE(arrived_as(GetParam().out, bench.run(7000)));
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Destinations, SimTransmit, testing::Values(
    TransmitCase{"RouterEchoesWellAfterTheStatus", transmit(router, text("hello")),
                 {{1, soon, tx_status(1, 0x7D84, 0x00, 0x00)},
                  {400, 1000, received(router, 0x01, text("hello"))}}},
    TransmitCase{"BroadcastReachesTheRouterToo", transmit(broadcast, text("all")),
                 {{1, soon, tx_status(1, 0xFFFE, 0x00, 0x00)},
                  {400, 1000, received(router, 0x01, text("all"))}}},
    TransmitCase{"EndDeviceTakesItSilently", transmit(end_device, text("x")),
                 {{1, soon, tx_status(1, 0x3E21, 0x00, 0x00)}}},
    TransmitCase{"UnresolvedAddressNeedsDiscovery", transmit(router_unresolved, text("a")),
                 {{1, soon, tx_status(1, 0x7D84, 0x00, 0x01)},
                  {400, 1000, received(router, 0x01, text("a"))}}},
    TransmitCase{"AbsentAddressIsNotFoundAfterDiscovery", transmit(absent, text("anyone")),
                 {{2000, 5500, tx_status(1, 0xFFFD, 0x24, 0x00)}}},
    TransmitCase{"CoordinatorAddressIsItself", transmit(coordinator, text("me")),
                 {{1, soon, tx_status(1, 0xFFFD, 0x23, 0x00)}}},
    TransmitCase{"OwnSerialNumberIsItself", transmit(own, text("me")),
                 {{1, soon, tx_status(1, 0xFFFD, 0x23, 0x00)}}},
    TransmitCase{"FrameIdZeroSuppressesOnlyTheStatus", transmit(router, text("quiet"), 0),
                 {{400, 1000, received(router, 0x01, text("quiet"))}}},
    TransmitCase{"PayloadTooLarge", transmit(router, Bytes(85, 'x')),
                 {{1, 200, tx_status(1, 0xFFFD, 0x74, 0x00)}}}),
    [](const testing::TestParamInfo<TransmitCase>& info) { return std::string(info.param.name); });
// clang-format on

TEST(SimTransmit, NeedsNoDiscoveryOnceTheAddressIsKnown) {
    Bench bench;
    bench.send(transmit(router_unresolved, text("a")));
    bench.run(1500);
    bench.send(transmit(router_unresolved, text("b"), 2));
    EXPECT_TRUE(arrived_as({{1, soon, tx_status(2, 0x7D84, 0x00, 0x00)},
                            {400, 1000, received(router, 0x01, text("b"))}},
                           bench.run(1500)));
}

namespace {
const Bytes router_identifies = {
    0x95,                                           // Node Identification Indicator
    0x00, 0x13, 0xA2, 0x00, 0x40, 0x52, 0x2B, 0xAA, // sender 64-bit
    0x7D, 0x84,                                     // sender 16-bit
    0x02,                                           // receive options: broadcast
    0x7D, 0x84,                                     // remote 16-bit
    0x00, 0x13, 0xA2, 0x00, 0x40, 0x52, 0x2B, 0xAA, // remote 64-bit
    'E',  'C',  'H',  'O',  '-',  'R',  'O',  'U',  'T', 'E', 'R', 0x00, // NI
    0xFF, 0xFE,                                                          // parent: none
    0x01,                                                                // device type: router
    0x01,                                                                // source event: button
    0xC1, 0x05,                                                          // profile ID
    0x10, 0x1E,                                                          // manufacturer ID
};
const Bytes end_device_identifies = {
    0x95,                                                           // Node Identification Indicator
    0x00, 0x13, 0xA2, 0x00, 0x40, 0x62, 0xF1, 0xE3,                 // sender 64-bit
    0x3E, 0x21,                                                     // sender 16-bit
    0x02,                                                           // receive options: broadcast
    0x3E, 0x21,                                                     // remote 16-bit
    0x00, 0x13, 0xA2, 0x00, 0x40, 0x62, 0xF1, 0xE3,                 // remote 64-bit
    'S',  'E',  'N',  'S',  'O',  'R',  '-',  'E',  'N', 'D', 0x00, // NI
    0x00, 0x00,                                                     // parent: the coordinator
    0x02,                                                           // device type: end device
    0x01,                                                           // source event: button
    0xC1, 0x05,                                                     // profile ID
    0x10, 0x1E,                                                     // manufacturer ID
};
const Bytes end_device_sample = {
    0x01,       // one sample set
    0x00, 0x1C, // digital mask: DIO2, DIO3, DIO4
    0x02,       // analog mask: AD1
    0x00, 0x14, // digital levels: DIO2 and DIO4 high
    0x02, 0x25, // AD1
};
} // namespace

struct RemoteCase {
    const char* name;
    Bytes request;
    std::vector<Expect> out;
};

void PrintTo(const RemoteCase& c, std::ostream* os) {
    *os << c.name;
}

class SimRemoteAt : public testing::TestWithParam<RemoteCase> {};

TEST_P(SimRemoteAt, AnswersOverTheAir) {
    Bench bench;
    bench.send(GetParam().request);
    EXPECT_TRUE(arrived_as(GetParam().out, bench.run(6000)));
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Commands, SimRemoteAt, testing::Values(
    RemoteCase{"RouterNodeIdentifier", remote(router, "NI"),
               {{1, soon, remote_answer(router, "NI", 0, text("ECHO-ROUTER"))}}},
    RemoteCase{"EndDeviceParent", remote(end_device, "MP"),
               {{1, soon, remote_answer(end_device, "MP", 0, {0x00, 0x00})}}},
    RemoteCase{"EndDeviceFirmware", remote(end_device, "VR"),
               {{1, soon, remote_answer(end_device, "VR", 0, {0x29, 0xA7})}}},
    RemoteCase{"UnknownCommand", remote(router, "QQ"),
               {{1, soon, remote_answer(router, "QQ", 2)}}},
    RemoteCase{"OutOfRange", remote(router, "PL", {0x05}),
               {{1, soon, remote_answer(router, "PL", 3)}}},
    RemoteCase{"ForcedSample", remote(end_device, "IS"),
               {{1, soon, remote_answer(end_device, "IS", 0, end_device_sample)}}},
    RemoteCase{"NothingToSample", remote(router, "IS"),
               {{1, soon, remote_answer(router, "IS", 1)}}},
    RemoteCase{"AbsentNodeFailsAfterTheTimeOut", remote(absent, "SL"),
               {{1000, 5000, remote_answer(absent, "SL", 4)}}},
    RemoteCase{"BroadcastGetsOneAnswer", remote(broadcast, "NJ"),
               {{1, soon, remote_answer(router, "NJ", 0, {0xFF})}}},
    RemoteCase{"ToItselfTheCoordinatorAnswers", remote(coordinator, "MY"),
               {{1, soon, remote_answer({0x00, 0x13, 0xA2, 0x00, 0x40, 0xA1, 0xC0, 0xD1, 0x00, 0x00},
                                        "MY", 0, {0x00, 0x00})}}},
    RemoteCase{"FrameIdZeroSuppressesTheAnswer", remote(router, "NI", {}, 0), {}},
    RemoteCase{"RouterButtonAnnouncesIt", remote(router, "CB", {0x01}),
               {{1, soon, remote_answer(router, "CB", 0)},
                {400, 1000, router_identifies}}},
    RemoteCase{"EndDeviceButtonAnnouncesIt", remote(end_device, "CB", {0x01}),
               {{1, soon, remote_answer(end_device, "CB", 0)},
                {400, 1000, end_device_identifies}}}),
    [](const testing::TestParamInfo<RemoteCase>& info) { return std::string(info.param.name); });
// clang-format on

TEST(SimRemoteAt, KeepsAChangeWithoutApplyPendingUntilAc) {
    Bench bench;
    bench.send(remote(router, "NI", text("LATER"), 1, 0x00));
    bench.run(300);
    bench.send(remote(router, "NI", {}, 2, 0x00));
    EXPECT_TRUE(arrived_as({{1, soon, remote_answer(router, "NI", 0, text("ECHO-ROUTER"), 2)}},
                           bench.run(300)));
    bench.send(remote(router, "AC", {}, 3));
    bench.run(300);
    bench.send(remote(router, "NI", {}, 4));
    EXPECT_TRUE(
        arrived_as({{1, soon, remote_answer(router, "NI", 0, text("LATER"), 4)}}, bench.run(300)));
}

TEST(SimRemoteAt, SamplesEveryIrMillisecondsOnceIrIsSetAndStopsWithIrZero) {
    Bench bench;
    bench.send(remote(end_device, "IR", {0x02, 0x58})); // 600 ms
    const Bytes sample = join({{0x92}, end_device, {0x01}, end_device_sample});
    EXPECT_TRUE(arrived_as({{1, soon, remote_answer(end_device, "IR", 0)},
                            {600, 700, sample},
                            {1200, 1300, sample},
                            {1800, 1900, sample}},
                           bench.run(1950)));
    bench.send(remote(end_device, "IR", {0x00}, 2));
    EXPECT_TRUE(
        arrived_as({{1, soon, remote_answer(end_device, "IR", 0, {}, 2)}}, bench.run(3000)));
}

TEST(SimRemoteAt, SamplesWhatTheLinesAreSetTo) {
    Bench bench;
    bench.send(remote(end_device, "D1", {0x00})); // AD1 off
    bench.run(200);
    bench.send(remote(end_device, "D2", {0x04}, 2)); // DIO2 driven low
    bench.run(200);
    bench.send(remote(end_device, "IS", {}, 3));
    const Bytes sample = {
        0x01,       // one sample set
        0x00, 0x1C, // digital mask: DIO2, DIO3, DIO4
        0x00,       // analog mask: none
        0x00, 0x10, // digital levels: only DIO4 high
    };
    EXPECT_TRUE(
        arrived_as({{1, soon, remote_answer(end_device, "IS", 0, sample, 3)}}, bench.run(300)));
}

TEST(SimRemoteAt, ForgetsIrWhenTheNodeRestartsWithoutWr) {
    Bench bench;
    bench.send(remote(end_device, "IR", {0x03, 0xE8})); // 1 s
    bench.run(200);
    bench.send(remote(end_device, "FR", {}, 2));
    EXPECT_TRUE(
        arrived_as({{1, soon, remote_answer(end_device, "FR", 0, {}, 2)}}, bench.run(4000)));
}

TEST(SimCoordinator, LosesWhatNodesSendWhileItRestarts) {
    Bench bench;
    bench.send(remote(end_device, "IR", {0x01, 0x90})); // 400 ms
    bench.run(100);
    bench.send(join({{0x08, 0x02}, {'F', 'R'}}));
    const Bytes sample = join({{0x92}, end_device, {0x01}, end_device_sample});
    // Samples fall due about 300 and 700 ms from here, while it reboots.
    EXPECT_TRUE(arrived_as({{1, soon, {0x88, 0x02, 'F', 'R', 0x00}},
                            {350, 1000, {0x8A, 0x01}},
                            {650, 1500, {0x8A, 0x06}},
                            {1100, 1200, sample}},
                           bench.run(1200)));
}
