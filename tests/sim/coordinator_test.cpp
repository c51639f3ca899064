// The local radio: power-up, AT commands, node discovery, software reset.
#include "bench.h"
#include "frame_table.h"
#include "frames.h"
#include "named.h"

#include <gtest/gtest.h>

#include <ostream>

using namespace sim_frames;

namespace {

constexpr std::uint32_t soon = 100; // the answer to a request, in ms after it

} // namespace

TEST(SimCoordinator, HasAHardwareResetAndACoordinatorStartWaitingAtPowerUp) {
    Bench bench;
    ASSERT_EQ(2u, bench.boot.size());
    EXPECT_TRUE(same_bytes(data_of(modem_status_reset), bench.boot[0]));
    EXPECT_TRUE(same_bytes(data_of(modem_status_started), bench.boot[1]));
}

struct AtCase : Named<AtCase> {
    Bytes request;
    Bytes reply;
};

class SimCoordinatorAt : public testing::TestWithParam<AtCase> {};

TEST_P(SimCoordinatorAt, AnswersSoon) {
    Bench bench;
    bench.send(GetParam().request);
    EXPECT_TRUE(arrived_as({{1, soon, GetParam().reply}}, bench.run(1000)));
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Commands, SimCoordinatorAt, testing::Values(
    AtCase{"NodeIdentifier", at("NI"), at_answer("NI", 0, bytes_of("SIM-COORDINATOR"))},
    AtCase{"SerialHigh", at("SH"), at_answer("SH", 0, {0x00, 0x13, 0xA2, 0x00})},
    AtCase{"SerialLow", at("SL"), at_answer("SL", 0, {0x40, 0xA1, 0xC0, 0xD1})},
    AtCase{"OwnNetworkAddress", at("MY"), at_answer("MY", 0, {0x00, 0x00})},
    AtCase{"Association", at("AI"), at_answer("AI", 0, {0x00})},
    AtCase{"Firmware", at("VR"), at_answer("VR", 0, {0x21, 0xA7})},
    AtCase{"DeviceType", at("DD"), at_answer("DD", 0, {0x00, 0x03, 0x00, 0x00})},
    AtCase{"SupplyVoltage", at("%V"), at_answer("%V", 0, {0x0A, 0xFC})},
    AtCase{"DiscoveryTimeDefault", at("NT"), at_answer("NT", 0, {0x3C})},
    AtCase{"UnknownCommand", at("XX"), at_answer("XX", 2)},
    AtCase{"SetInRange", at("NT", {0x20}), at_answer("NT", 0)},
    AtCase{"SetBelowRange", at("NT", {0x1F}), at_answer("NT", 3)},
    AtCase{"SetTooWide", at("NT", {0x01, 0x20}), at_answer("NT", 3)},
    AtCase{"ZeroPaddingIsNotWidth", at("NT", {0x00, 0x00, 0x20}), at_answer("NT", 0)},
    AtCase{"SetReadOnly", at("SH", {0x01}), at_answer("SH", 3)},
    AtCase{"SampleRateOff", at("IR", {0x00}), at_answer("IR", 0)},
    AtCase{"SampleRateTooFast", at("IR", {0x31}), at_answer("IR", 3)},
    AtCase{"NoAnalogOnD4", at("D4", {0x02}), at_answer("D4", 3)},
    AtCase{"AnalogOnD3", at("D3", {0x02}), at_answer("D3", 0)},
    AtCase{"NodeIdentifierTooLong", at("NI", bytes_of("ABCDEFGHIJKLMNOPQRSTU")), at_answer("NI", 3)},
    AtCase{"ButtonNeedsPresses", at("CB"), at_answer("CB", 3)},
    AtCase{"ButtonThreePresses", at("CB", {0x03}), at_answer("CB", 3)},
    AtCase{"ButtonOnce", at("CB", {0x01}), at_answer("CB", 0)},
    AtCase{"WriteIsAccepted", at("WR"), at_answer("WR", 0)},
    AtCase{"KeyIsNeverShown", at("KY"), at_answer("KY", 0)},
    AtCase{"QueuedQueryAnsweredAtOnce", queued("NT"), at_answer("NT", 0, {0x3C})}),
    AtCase::by_name);
// clang-format on

TEST(SimCoordinator, KeepsASettingForLaterQueries) {
    Bench bench;
    bench.send(at("NI", bytes_of("KITCHEN")));
    bench.run(200);
    bench.send(at("NI", {}, 2));
    EXPECT_TRUE(
        arrived_as({{1, soon, at_answer("NI", 0, bytes_of("KITCHEN"), 2)}}, bench.run(1000)));
}

TEST(SimCoordinator, AppliesAQueuedSettingOnlyWithAc) {
    Bench bench;
    bench.send(queued("NT", {0x30}));
    bench.run(200);
    bench.send(queued("NT", {}, 2));
    EXPECT_TRUE(arrived_as({{1, soon, at_answer("NT", 0, {0x3C}, 2)}}, bench.run(200)));
    bench.send(at("AC", {}, 3));
    bench.run(200);
    bench.send(at("NT", {}, 4));
    EXPECT_TRUE(arrived_as({{1, soon, at_answer("NT", 0, {0x30}, 4)}}, bench.run(200)));
}

TEST(SimCoordinator, GivesNoAnswerToFrameIdZero) {
    Bench bench;
    bench.send(at("NI", {}, 0));
    EXPECT_TRUE(bench.run(2000).empty());
}

TEST(SimCoordinator, DropsAFrameWithABadChecksumAndTakesTheNextOne) {
    Bench bench;
    // The checksum one too high.
    const Bytes broken = with_byte(at_command_ni, 7, 0x60);
    bench.send_raw(broken);
    EXPECT_TRUE(bench.run(1000).empty());
    bench.send(at("MY", {}, 2));
    EXPECT_TRUE(arrived_as({{1, soon, at_answer("MY", 0, {0x00, 0x00}, 2)}}, bench.run(1000)));
}

TEST(SimCoordinator, IgnoresFrameTypesItDoesNotTake) {
    Bench bench;
    bench.send({0x88, 0x01, 0x4E, 0x49, 0x00}); // a response, sent the wrong way
    EXPECT_TRUE(bench.run(1000).empty());
}

namespace {
const Bytes router_record = {
    0x7D, 0x84,                                                          // MY
    0x00, 0x13, 0xA2, 0x00, 0x40, 0x52, 0x2B, 0xAA,                      // SH, SL
    'E',  'C',  'H',  'O',  '-',  'R',  'O',  'U',  'T', 'E', 'R', 0x00, // NI
    0xFF, 0xFE,                                                          // parent: none
    0x01,                                                                // device type: router
    0x00,                                                                // status
    0xC1, 0x05,                                                          // profile ID
    0x10, 0x1E,                                                          // manufacturer ID
};
const Bytes end_device_record = {
    0x3E, 0x21,                                                     // MY
    0x00, 0x13, 0xA2, 0x00, 0x40, 0x62, 0xF1, 0xE3,                 // SH, SL
    'S',  'E',  'N',  'S',  'O',  'R',  '-',  'E',  'N', 'D', 0x00, // NI
    0x00, 0x00,                                                     // parent: the coordinator
    0x02,                                                           // device type: end device
    0x00,                                                           // status
    0xC1, 0x05,                                                     // profile ID
    0x10, 0x1E,                                                     // manufacturer ID
};
} // namespace

TEST(SimCoordinator, DiscoversEachNodeInItsOwnAnswerWellApart) {
    Bench bench;
    bench.send(at("ND"));
    const std::vector<Arrival> got = bench.run(7000);
    EXPECT_TRUE(arrived_as({{1, 200, at_answer("ND", 0, router_record)},
                            {400, 1000, at_answer("ND", 0, end_device_record)}},
                           got));
    ASSERT_EQ(2u, got.size());
    EXPECT_GE(got[1].tick - got[0].tick, 300u);
}

TEST(SimCoordinator, DiscoversOnlyTheNodeNamed) {
    Bench bench;
    bench.send(at("ND", bytes_of("SENSOR-END")));
    EXPECT_TRUE(arrived_as({{1, 200, at_answer("ND", 0, end_device_record)}}, bench.run(7000)));
}

TEST(SimCoordinator, ReportsAnErrorWhenNoNodeHasTheNameAtTheEndOfDiscovery) {
    Bench bench;
    bench.send(at("NT", {0x20}));
    bench.run(200);
    bench.send(at("ND", bytes_of("NOBODY"), 2));
    EXPECT_TRUE(arrived_as({{3200, 3300, at_answer("ND", 1, {}, 2)}}, bench.run(4000)));
}

TEST(SimCoordinator, RestartsAfterFrWithModemStatusFramesWellApart) {
    Bench bench;
    bench.send(at("FR"));
    const std::vector<Arrival> got = bench.run(3000);
    EXPECT_TRUE(arrived_as({{1, soon, at_answer("FR", 0)},
                            {350, 1000, data_of(modem_status_watchdog)},
                            {650, 1500, data_of(modem_status_started)}},
                           got));
    ASSERT_EQ(3u, got.size());
    EXPECT_GE(got[1].tick - got[0].tick, 300u);
    EXPECT_GE(got[2].tick - got[1].tick, 300u);
}

TEST(SimCoordinator, TakesNoRequestWhileRestarting) {
    Bench bench;
    bench.send(at("FR"));
    bench.run(200);
    bench.send(at("MY", {}, 2));
    const std::vector<Arrival> got = bench.run(2000);
    ASSERT_EQ(2u, got.size());
    EXPECT_TRUE(same_bytes(data_of(modem_status_watchdog), got[0].frame));
    EXPECT_TRUE(same_bytes(data_of(modem_status_started), got[1].frame));
}

TEST(SimCoordinator, ForgetsUnwrittenSettingsOnRestartAndKeepsWrittenOnes) {
    Bench bench;
    bench.send(at("NI", bytes_of("TEMPORARY")));
    bench.run(200);
    bench.send(at("FR", {}, 2));
    bench.run(2000);
    bench.send(at("NI", {}, 3));
    EXPECT_TRUE(arrived_as({{1, soon, at_answer("NI", 0, bytes_of("SIM-COORDINATOR"), 3)}},
                           bench.run(500)));

    bench.send(at("NI", bytes_of("KEPT"), 4));
    bench.run(200);
    bench.send(at("WR", {}, 5));
    bench.run(200);
    bench.send(at("FR", {}, 6));
    bench.run(2000);
    bench.send(at("NI", {}, 7));
    EXPECT_TRUE(arrived_as({{1, soon, at_answer("NI", 0, bytes_of("KEPT"), 7)}}, bench.run(500)));
}
