// The AT command table on each role: what a node of that role answers, and
// what its firmware refuses.
#include "bench.h"
#include "frames.h"
#include "named.h"

#include <gtest/gtest.h>

#include <ostream>

using namespace sim_frames;

namespace {

constexpr std::uint32_t soon = 100;

enum class On { coordinator, router, end_device };

struct TableCase : Named<TableCase> {
    On on;
    const char* command;
    Bytes parameter;
    std::uint8_t status;
    Bytes data;
};

// The coordinator is asked with a local AT command, the others over the air.
Bytes ask(const TableCase& c) {
    switch (c.on) {
    case On::coordinator:
        return at(c.command, c.parameter);
    case On::router:
        return remote(router_node, c.command, c.parameter);
    case On::end_device:
        break;
    }
    return remote(end_device_node, c.command, c.parameter);
}

Bytes expected(const TableCase& c) {
    switch (c.on) {
    case On::coordinator:
        return at_answer(c.command, c.status, c.data);
    case On::router:
        return remote_answer(router_node, c.command, c.status, c.data);
    case On::end_device:
        break;
    }
    return remote_answer(end_device_node, c.command, c.status, c.data);
}

class SimAtTable : public testing::TestWithParam<TableCase> {};

} // namespace

TEST_P(SimAtTable, AnswersAsTheRolesFirmwareDoes) {
    Bench bench;
    bench.send(ask(GetParam()));
    EXPECT_TRUE(arrived_as({{1, soon, expected(GetParam())}}, bench.run(1000)));
}

constexpr std::uint8_t ok = 0, invalid_command = 2, invalid_parameter = 3;
constexpr On C = On::coordinator, R = On::router, E = On::end_device;

// clang-format off
INSTANTIATE_TEST_SUITE_P(Commands, SimAtTable, testing::Values(
    TableCase{"CoordinatorEnableOnTheCoordinator", C, "CE", {}, ok, {0x01}},
    TableCase{"CoordinatorEnableOnARouter", R, "CE", {}, ok, {0x00}},
    TableCase{"CoordinatorEnableOnTheEndDevice", E, "CE", {}, ok, {0x00}},
    TableCase{"CoordinatorStaysCoordinator", C, "CE", {0x00}, invalid_parameter, {}},
    TableCase{"RouterCannotBecomeCoordinator", R, "CE", {0x01}, invalid_parameter, {}},
    TableCase{"CoordinatorKeepsCoordinatorEnable", C, "CE", {0x01}, ok, {}},
    TableCase{"DiscoveryOptions", C, "NO", {}, ok, {0x00}},
    TableCase{"DiscoveryOptionsTooHigh", C, "NO", {0x04}, invalid_parameter, {}},
    TableCase{"AggregateRoutingOff", C, "AR", {}, ok, {0xFF}},
    TableCase{"NoAggregateRoutingOnAnEndDevice", E, "AR", {}, invalid_command, {}},
    TableCase{"ChannelVerificationOnARouter", R, "JV", {}, ok, {0x00}},
    TableCase{"ChannelVerificationNotOnTheCoordinator", C, "JV", {}, invalid_command, {}},
    TableCase{"ChannelVerificationIsABit", R, "JV", {0x02}, invalid_parameter, {}},
    TableCase{"JoinAlwaysAllowed", C, "NJ", {}, ok, {0xFF}},
    TableCase{"ScanChannels", C, "SC", {}, ok, {0x1F, 0xFE}},
    TableCase{"NoChannelToScan", C, "SC", {0x00}, invalid_parameter, {}},
    TableCase{"ScanDuration", C, "SD", {}, ok, {0x03}},
    TableCase{"StackProfile", C, "ZS", {}, ok, {0x00}},
    TableCase{"StackProfileTooHigh", C, "ZS", {0x03}, invalid_parameter, {}},
    TableCase{"EncryptionOff", C, "EE", {}, ok, {0x00}},
    TableCase{"EncryptionOptions", C, "EO", {}, ok, {0x00}},
    TableCase{"LinkKeyIsTaken", C, "KY", Bytes(16, 0x5A), ok, {}},
    TableCase{"LinkKeyTooLong", C, "KY", Bytes(17, 0x5A), invalid_parameter, {}},
    TableCase{"NetworkKeyIsNeverShown", C, "NK", {}, ok, {}},
    TableCase{"NetworkKeyOnlyOnTheTrustCentre", R, "NK", Bytes(16, 1), invalid_command, {}},
    TableCase{"UnicastHops", C, "NH", {}, ok, {0x1E}},
    TableCase{"BroadcastHops", C, "BH", {}, ok, {0x00}},
    TableCase{"BroadcastHopsTooMany", C, "BH", {0x1F}, invalid_parameter, {}},
    TableCase{"MaximumPayload", C, "NP", {}, ok, {0x00, 0x54}},
    TableCase{"LongestDiscovery", C, "N?", {}, ok, {0x17, 0x70}},
    TableCase{"DeviceType", R, "DD", {}, ok, {0x00, 0x03, 0x00, 0x00}},
    TableCase{"ChildrenLeftOnTheCoordinator", C, "NC", {}, ok, {0x09}},
    TableCase{"ChildrenLeftOnARouter", R, "NC", {}, ok, {0x0C}},
    TableCase{"NoChildrenOnAnEndDevice", E, "NC", {}, invalid_command, {}},
    TableCase{"SupplyVoltage", E, "%V", {}, ok, {0x0A, 0x8E}},
    TableCase{"Temperature", R, "TP", {}, ok, {0x00, 0x18}},
    TableCase{"PeakPower", C, "PP", {}, ok, {0x03}},
    TableCase{"PeakPowerIsReadOnly", C, "PP", {0x01}, invalid_parameter, {}},
    TableCase{"RouterDoesNotSleep", R, "SM", {}, ok, {0x00}},
    TableCase{"RouterRefusesToSleep", R, "SM", {0x04}, invalid_parameter, {}},
    TableCase{"NoSleepModeOnTheCoordinator", C, "SM", {}, invalid_command, {}},
    TableCase{"EndDeviceSleepsByDefault", E, "SM", {}, ok, {0x04}},
    TableCase{"EndDeviceCyclicSleep", E, "SM", {0x04}, ok, {}},
    TableCase{"NoSleepModeTwo", E, "SM", {0x02}, invalid_parameter, {}},
    TableCase{"SleepPeriodOnTheParent", C, "SP", {}, ok, {0x00, 0x20}},
    TableCase{"SleepPeriodTooShort", E, "SP", {0x1F}, invalid_parameter, {}},
    TableCase{"SleepPeriodLongest", E, "SP", {0x0A, 0xF0}, ok, {}},
    TableCase{"SleepPeriodTooLong", E, "SP", {0x0A, 0xF1}, invalid_parameter, {}},
    TableCase{"TimeBeforeSleep", E, "ST", {}, ok, {0x13, 0x88}},
    TableCase{"NoTimeBeforeSleepOnARouter", R, "ST", {}, invalid_command, {}},
    TableCase{"SleepPeriods", C, "SN", {}, ok, {0x00, 0x01}},
    TableCase{"SleepPeriodsNotZero", E, "SN", {0x00}, invalid_parameter, {}},
    TableCase{"SleepOptions", E, "SO", {}, ok, {0x00}},
    TableCase{"SleepOptionsUnusedBit", E, "SO", {0x01}, invalid_parameter, {}},
    TableCase{"NoSleepOptionsOnTheCoordinator", C, "SO", {}, invalid_command, {}},
    TableCase{"PollRate", E, "PO", {}, ok, {0x00, 0x00}},
    TableCase{"PollRateTooSlow", E, "PO", {0x03, 0xE9}, invalid_parameter, {}},
    TableCase{"NoPollRateOnARouter", R, "PO", {}, invalid_command, {}},
    TableCase{"NoPollRateOnTheCoordinator", C, "PO", {}, invalid_command, {}},
    TableCase{"SleepImmediatelyOnAnEndDevice", E, "SI", {}, ok, {}},
    TableCase{"NoSleepImmediatelyOnARouter", R, "SI", {}, invalid_command, {}},
    TableCase{"NoSleepImmediatelyOnTheCoordinator", C, "SI", {}, invalid_command, {}},
    TableCase{"ApplyAndLeaveCommandMode", C, "CN", {}, ok, {}},
    TableCase{"NetworkResetScope", C, "NR", {0x02}, invalid_parameter, {}},
    // What a C library's start-up asks of the command mode.
    TableCase{"GuardTime", C, "GT", {}, ok, {0x03, 0xE8}},
    TableCase{"GuardTimeNotZero", C, "GT", {0x00}, invalid_parameter, {}},
    TableCase{"CommandModeTimeout", C, "CT", {}, ok, {0x00, 0x64}},
    TableCase{"CommandModeTimeoutTooLong", C, "CT", {0x02, 0x90}, invalid_parameter, {}},
    TableCase{"CommandCharacter", R, "CC", {}, ok, {0x2B}},
    TableCase{"PacketisationTimeout", C, "RO", {}, ok, {0x03}},
    TableCase{"TransparentEndpointsAndCluster", C, "CI", {}, ok, {0x00, 0x11}},
    TableCase{"ConflictReportsAtLeastOne", C, "CR", {0x00}, invalid_parameter, {}},
    TableCase{"InitialPan", C, "II", {}, ok, {0xFF, 0xFF}},
    TableCase{"JoinNotificationOnARouter", R, "JN", {}, ok, {0x00}},
    TableCase{"NoJoinNotificationOnTheCoordinator", C, "JN", {}, invalid_command, {}},
    TableCase{"KeyRegistrationTimeout", C, "KT", {}, ok, {0x01, 0x2C}},
    TableCase{"KeyRegistrationTimeoutTooShort", C, "KT", {0x1D}, invalid_parameter, {}},
    TableCase{"KeyRegistrationOnlyOnTheTrustCentre", R, "KT", {}, invalid_command, {}},
    // Settings host libraries read and write with the rest.
    TableCase{"TransmitOptions", C, "TO", {}, ok, {0x00}},
    TableCase{"TransmitOptionsOneByte", C, "TO", {0x01, 0x00}, invalid_parameter, {}},
    TableCase{"SleepRequestPin", E, "D8", {}, ok, {0x01}},
    TableCase{"SleepRequestPinNotAnalog", C, "D8", {0x02}, invalid_parameter, {}},
    TableCase{"OnSleepPin", R, "D9", {}, ok, {0x01}},
    TableCase{"OnSleepPinNoPwm", C, "D9", {0x06}, invalid_parameter, {}},
    TableCase{"WakeHostDelay", E, "WH", {}, ok, {0x00, 0x00}},
    TableCase{"WakeHostDelayTooLong", C, "WH", {0x01, 0x00, 0x00}, invalid_parameter, {}},
    TableCase{"PowerLevel", C, "PL", {}, ok, {0x04}},
    TableCase{"PowerLevelTooHigh", C, "PL", {0x05}, invalid_parameter, {}},
    // Energy detect: one byte a channel SC allows (factory 0x1FFE: 0x0C to 0x17).
    TableCase{"EnergyOfEveryChannelScanned", C, "ED", {}, ok,
              {0x3E, 0x44, 0x39, 0x4B, 0x47, 0x3C, 0x50, 0x4D, 0x5C, 0x52, 0x48, 0x43}},
    TableCase{"EnergyDetectOnARouter", R, "ED", {0x10}, ok,
              {0x3E, 0x44, 0x39, 0x4B, 0x47, 0x3C, 0x50, 0x4D, 0x5C, 0x52, 0x48, 0x43}}),
    TableCase::by_name);
// clang-format on

// What a client library asks first, to learn the radio and its role.
TEST(SimAtTable, AnswersAClientsOpenSequenceWithinASecond) {
    Bench bench;
    const char* sequence[] = {"CE", "AP", "AO", "SH", "SL", "MY", "NI", "VR", "HV"};
    std::uint8_t id = 1;
    for (const char* command : sequence) {
        bench.send(at(command, {}, id++));
    }
    const std::vector<Arrival> got = bench.run(1000);
    ASSERT_EQ(std::size(sequence), got.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(0x88, got[i].frame[0]);
        EXPECT_EQ(i + 1, got[i].frame[1]);
        EXPECT_EQ(0, got[i].frame[4]) << sequence[i];
    }
    EXPECT_TRUE(same_bytes({0x01}, {got[0].frame.begin() + 5, got[0].frame.end()})); // CE
}

TEST(SimAtTable, DiscoveryOptionsListTheAskingNodeAndAppendItsDeviceType) {
    Bench bench;
    bench.send(at("NO", {0x03}));
    bench.run(200);
    bench.send(at("NT", {0x20}, 2)); // 3.2 s: room for the coordinator and the first node
    bench.run(200);
    bench.send(at("ND", {}, 3));
    const std::vector<Arrival> got = bench.run(3300);
    ASSERT_LE(1u, got.size());
    const Bytes& own = got[0].frame;
    const Bytes head = {0x88, 0x03, 'N',  'D',  0x00, 0x00, 0x00, 0x00,
                        0x13, 0xA2, 0x00, 0x40, 0xA1, 0xC0, 0xD1};
    ASSERT_LE(head.size() + 4, own.size());
    EXPECT_TRUE(same_bytes(head, {own.begin(), own.begin() + head.size()}));
    EXPECT_TRUE(same_bytes({0x00, 0x03, 0x00, 0x00}, {own.end() - 4, own.end()})) << "DD";
    // The others' answers follow their own NO, which is 0: no DD.
    ASSERT_LE(2u, got.size());
    EXPECT_TRUE(same_bytes({0x10, 0x1E}, {got[1].frame.end() - 2, got[1].frame.end()}));
}

TEST(SimAtTable, DestinationNodeAnswersTheNamedNodesAddresses) {
    const Bytes router_addresses = {0x7D, 0x84, 0x00, 0x13, 0xA2, 0x00, 0x40, 0x52, 0x2B, 0xAA};
    Bench bench;
    bench.send(at("DN", bytes_of("ECHO-ROUTER")));
    EXPECT_TRUE(arrived_as({{100, 200, at_answer("DN", 0, router_addresses)}}, bench.run(1000)));
    bench.send(remote(end_device_node, "DN", bytes_of("ECHO-ROUTER"), 2));
    EXPECT_TRUE(
        arrived_as({{100, 250, remote_answer(end_device_node, "DN", 0, router_addresses, 2)}},
                   bench.run(1000)));
}

TEST(SimAtTable, DestinationNodeNobodyHasIsAnErrorAfterTheDiscoveryTime) {
    Bench bench;
    bench.send(at("DN", bytes_of("NOBODY")));
    EXPECT_TRUE(arrived_as({{6000, 6100, at_answer("DN", 1)}}, bench.run(6500)));
}

// A coordinator stack's energy scan before it forms: the channels SC allows,
// lowest first, the quietest the one it then forms on.
TEST(SimAtTable, EnergyScanFollowsTheChannelsScAllows) {
    Bench bench;
    bench.send(at("SC", {0x02, 0x10})); // 0x0F and 0x14
    bench.send(at("ED", {}, 2));
    bench.send(at("CH", {}, 3));
    const std::vector<Arrival> got = bench.run(3000);
    ASSERT_LE(2u, got.size());
    EXPECT_EQ(at_answer("ED", ok, {0x4B, 0x5C}, 2), got[1].frame);
    EXPECT_EQ(at_answer("CH", ok, {0x14}, 3), got.back().frame);
}

namespace {

struct RegisterCase : Named<RegisterCase> {
    Bytes frame; // after the frame type and ID
    std::uint8_t status;
};

class SimRegisterDevice : public testing::TestWithParam<RegisterCase> {};

const Bytes joiner = {0x00, 0x13, 0xA2, 0x00, 0x87, 0x65, 0x43, 0x21, 0xFF, 0xFE};

} // namespace

TEST_P(SimRegisterDevice, AnswersWithItsStatus) {
    Bench bench;
    bench.send(joined({{0x24, 0x53}, GetParam().frame}));
    EXPECT_TRUE(arrived_as({{1, soon, {0xA4, 0x53, GetParam().status}}}, bench.run(500)));
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Keys, SimRegisterDevice, testing::Values(
    RegisterCase{"LinkKey", joined({joiner, {0x00, 0x01, 0x23, 0x45}}), 0x00},
    // ZigBee's install code example: 16 bytes and CRC C3 B5.
    RegisterCase{"InstallCode", joined({joiner, {0x01, 0x83, 0xFE, 0xD3, 0x40, 0x7A, 0x93, 0x97,
        0x23, 0xA5, 0xC6, 0x39, 0xB2, 0x69, 0x16, 0xD5, 0x05, 0xC3, 0xB5}}), 0x00},
    RegisterCase{"InstallCodeWithABadCrc", joined({joiner, {0x01, 0x83, 0xFE, 0xD3, 0x40, 0x7A,
        0x93, 0x97, 0x23, 0xA5, 0xC6, 0x39, 0xB2, 0x69, 0x16, 0xD5, 0x05, 0xC3, 0xB6}}), 0xB2},
    RegisterCase{"LinkKeyTooLong", joined({joiner, {0x00}, Bytes(17, 0x11)}), 0x01},
    RegisterCase{"ReservedKey", joined({joiner, {0x00}, Bytes(16, 0xFF)}), 0xB2},
    RegisterCase{"AddressZero", joined({Bytes(8, 0x00), {0xFF, 0xFE, 0x00, 0x11}}), 0xB3},
    RegisterCase{"RemovingAKeyNeverRegistered", joined({joiner, {0x00}}), 0xB1}),
    RegisterCase::by_name);
// clang-format on

// A stack's install-code join: KT, then the code; the entry can be taken
// back; without a frame ID no answer comes.
TEST(SimRegisterDevice, KeepsTheEntryUntilItIsRemoved) {
    Bench bench;
    bench.send(at("KT", {0x00, 0x3C}));
    bench.send(joined({{0x24, 0x01}, joiner, {0x00, 0x5A, 0x5A}}));
    bench.send(joined({{0x24, 0x00}, joiner, {0x00}}));
    bench.send(joined({{0x24, 0x02}, joiner, {0x00}}));
    EXPECT_TRUE(arrived_as({{1, soon, at_answer("KT", ok)},
                            {1, soon, {0xA4, 0x01, 0x00}},
                            {1, soon, {0xA4, 0x02, 0xB1}}},
                           bench.run(500)));
}

// The identity each radio reports: the ZB firmware per role (no HS on that
// hardware) by default, one XBee 3 Zigbee firmware for every role with
// --xbee3.
TEST(SimIdentity, EveryRadioReportsTheModuleItIs) {
    struct Asked {
        const Address* node; // null: the coordinator itself
        const char* command;
        std::uint8_t status;
        Bytes value;
    };
    struct Identity {
        bool xbee3;
        std::vector<Asked> asked;
    };
    const std::vector<Identity> identities = {
        {false,
         {{nullptr, "VR", 0, {0x21, 0xA7}},
          {nullptr, "HV", 0, {0x19, 0x46}},
          {nullptr, "HS", 2, {}},
          {&router_node, "VR", 0, {0x23, 0xA7}},
          {&end_device_node, "HS", 2, {}}}},
        {true,
         {{nullptr, "VR", 0, {0x10, 0x0D}},
          {nullptr, "HV", 0, {0x42, 0x47}},
          {nullptr, "HS", 0, {0x00, 0x03}},
          {&router_node, "VR", 0, {0x10, 0x0D}},
          {&router_node, "HS", 0, {0x00, 0x03}},
          {&end_device_node, "VR", 0, {0x10, 0x0D}},
          {&end_device_node, "HV", 0, {0x42, 0x47}}}},
    };
    for (const Identity& identity : identities) {
        Bench bench;
        bench.network.set_mesh(0, 1, false, identity.xbee3);
        bench.network.power_up(bench.now);
        bench.run(100);
        for (const Asked& a : identity.asked) {
            SCOPED_TRACE(std::string(a.command) + (identity.xbee3 ? " xbee3" : " zb"));
            if (a.node == nullptr) {
                bench.send(at(a.command));
                EXPECT_TRUE(
                    arrived_as({{0, 50, at_answer(a.command, a.status, a.value)}}, bench.run(100)));
            } else {
                bench.send(remote(*a.node, a.command));
                const std::vector<Arrival> got = bench.run(1500);
                ASSERT_EQ(1u, got.size());
                EXPECT_EQ(remote_answer(*a.node, a.command, a.status, a.value), got[0].frame);
            }
        }
    }
}

// DIO8 and DIO9 set as digital lines are sampled with the others: bits 8
// and 9 of the masks, high when driven high.
TEST(SimAtTable, SamplesTheSleepPinsOnceTheyAreDigitalLines) {
    Bench bench;
    bench.send(at("D8", {0x05}));
    bench.run(100);
    bench.send(at("D9", {0x04}));
    bench.run(100);
    bench.send(at("IS"));
    const std::vector<Arrival> got = bench.run(200);
    ASSERT_EQ(1u, got.size());
    // 0x88, id, "IS", status, one set, digital mask, analog mask, levels.
    const Bytes& f = got[0].frame;
    ASSERT_GE(f.size(), 11u) << hex_text(f);
    EXPECT_EQ(0x03, f[6] & 0x03) << hex_text(f); // DIO8 and DIO9 in the mask
    EXPECT_EQ(0x01, f[9] & 0x03) << hex_text(f); // DIO8 high, DIO9 low
}
