// Other makers' devices on the network: a smart plug and a sleeping
// temperature sensor, interviewed over ZDO and driven over ZCL.
#include "bench.h"
#include "frames.h"
#include "named.h"

#include <gtest/gtest.h>

#include <ostream>

using namespace sim_frames;

namespace {

constexpr std::uint32_t soon = 100;
constexpr std::uint16_t ha = 0x0104;

const Address plug = {0x00, 0x0D, 0x6F, 0x00, 0x0B, 0x5A, 0x1E, 0x01, 0x5A, 0x31};
const Address sensor = {0x00, 0x12, 0x4B, 0x00, 0x1C, 0x7E, 0x50, 0x02, 0x9C, 0x44};

// A ZCL frame from the host's endpoint 0x40 to the device's endpoint 1.
Bytes zcl(const Address& to, std::uint16_t cluster, const Bytes& frame) {
    return explicit_request(to, 0x40, 0x01, cluster, ha, frame);
}
// What the host gets back from endpoint 1 (AO 1); an end device's marked 0x40.
Bytes zcl_from(const Address& from, std::uint16_t cluster, const Bytes& frame) {
    Bytes got = explicit_received(from, 0x01, 0x40, cluster, ha, frame);
    got[17] = from == sensor ? 0x41 : 0x01;
    return got;
}

Bench& explicit_output(Bench& bench) {
    bench.send(at("AO", {0x01}));
    bench.run(200);
    return bench;
}

struct ZclCase : Named<ZclCase> {
    std::uint16_t cluster;
    Bytes request; // ZCL frame: control, sequence, command, payload
    Bytes answer;
};

class SmartPlug : public testing::TestWithParam<ZclCase> {};

} // namespace

TEST_P(SmartPlug, AnswersAsTheClusterLibrarySays) {
    const ZclCase& c = GetParam();
    Bench bench(1000, true);
    explicit_output(bench);
    bench.send(zcl(plug, c.cluster, c.request));
    EXPECT_TRUE(arrived_as(
        {{1, soon, tx_status(1, 0x5A31, 0x00)}, {250, 450, zcl_from(plug, c.cluster, c.answer)}},
        bench.run(1000)));
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Frames, SmartPlug, testing::Values(
    ZclCase{"BasicAttributes", 0x0000,
            {0x00, 0x11, 0x00, 0x00, 0x00, 0x04, 0x00, 0x05, 0x00, 0x07, 0x00, 0x00, 0x40, 0x10, 0x00},
            {0x18, 0x11, 0x01,
             0x00, 0x00, 0x00, 0x20, 0x03,                                    // ZCL version 3
             0x04, 0x00, 0x00, 0x42, 0x08, 'P', 'l', 'u', 'g', 'w', 'e', 'r', 'k',
             0x05, 0x00, 0x00, 0x42, 0x06, 'P', 'W', '-', 'S', 'P', '1',
             0x07, 0x00, 0x00, 0x30, 0x01,                                    // mains
             0x00, 0x40, 0x00, 0x42, 0x05, '1', '.', '4', '.', '2',
             0x10, 0x00, 0x86}},                                              // no location
    ZclCase{"DiscoverOnOffAttributes", 0x0006, {0x00, 0x12, 0x0C, 0x00, 0x00, 0x10},
            {0x18, 0x12, 0x0D, 0x01, 0x00, 0x00, 0x10}},
    ZclCase{"DiscoverBasicTwoAtATime", 0x0000, {0x00, 0x13, 0x0C, 0x04, 0x00, 0x02},
            {0x18, 0x13, 0x0D, 0x00, 0x04, 0x00, 0x42, 0x05, 0x00, 0x42}},
    ZclCase{"OnCommand", 0x0006, {0x01, 0x14, 0x01}, {0x18, 0x14, 0x0B, 0x01, 0x00}},
    ZclCase{"IdentifyTimeWritten", 0x0003, {0x00, 0x15, 0x02, 0x00, 0x00, 0x21, 0x0A, 0x00},
            {0x18, 0x15, 0x04, 0x00}},
    ZclCase{"UnknownCluster", 0x0008, {0x00, 0x16, 0x00, 0x00, 0x00},
            {0x18, 0x16, 0x0B, 0x00, 0xC3}},
    ZclCase{"UnknownClusterCommand", 0x0006, {0x01, 0x17, 0x40}, {0x18, 0x17, 0x0B, 0x40, 0x81}},
    ZclCase{"UnknownGeneralCommand", 0x0006, {0x00, 0x18, 0x11, 0x00, 0x10},
            {0x18, 0x18, 0x0B, 0x11, 0x82}},
    ZclCase{"ManufacturerSpecific", 0x0006, {0x04, 0x34, 0x12, 0x19, 0x00, 0x00, 0x00},
            {0x18, 0x19, 0x0B, 0x00, 0x84}},
    ZclCase{"ErrorsEvenWithoutDefaultResponses", 0x0006, {0x11, 0x1A, 0x40},
            {0x18, 0x1A, 0x0B, 0x40, 0x81}},
    ZclCase{"WriteReadOnlyAndWrongType", 0x0003,
            {0x00, 0x1B, 0x02, 0x00, 0x00, 0x20, 0x05, 0x01, 0x00, 0x20, 0x05},
            {0x18, 0x1B, 0x04, 0x8D, 0x00, 0x00, 0x86, 0x01, 0x00}},
    ZclCase{"WriteOnOffIsReadOnly", 0x0006, {0x00, 0x1C, 0x02, 0x00, 0x00, 0x10, 0x01},
            {0x18, 0x1C, 0x04, 0x88, 0x00, 0x00}},
    ZclCase{"ReportOfAnUnreportableAttribute", 0x0000,
            {0x00, 0x1D, 0x06, 0x00, 0x00, 0x00, 0x20, 0x01, 0x00, 0x0A, 0x00, 0x01},
            {0x18, 0x1D, 0x07, 0x8C, 0x00, 0x00, 0x00}}),
    ZclCase::by_name);
// clang-format on

TEST(SmartPlug, InterviewListsItsHomeAutomationEndpointOnly) {
    Bench bench(1000, true);
    explicit_output(bench);
    bench.send(zdo(plug, 0x0005, {0x01, 0x31, 0x5A}));
    bench.run(500);
    bench.send(zdo(plug, 0x0004, {0x02, 0x31, 0x5A, 0x01}));
    const std::vector<Arrival> simple = bench.run(500);
    bench.send(zdo(plug, 0x0002, {0x03, 0x31, 0x5A}));
    const std::vector<Arrival> node = bench.run(500);
    ASSERT_EQ(2u, simple.size());
    EXPECT_EQ(zdo_answer(plug, 0x8004,
                         {0x02, 0x00, 0x31, 0x5A, 0x0E, 0x01, 0x04, 0x01, 0x51, 0x00, 0x01, 0x03,
                          0x00, 0x00, 0x03, 0x00, 0x06, 0x00, 0x00}),
              simple[1].frame);
    ASSERT_EQ(2u, node.size());
    // A router of another maker: manufacturer 0x1002, not Digi's 0x101E.
    EXPECT_EQ(zdo_answer(plug, 0x8002,
                         {0x03, 0x00, 0x31, 0x5A, 0x01, 0x40, 0x8E, 0x02, 0x10, 0x54, 0x54, 0x00,
                          0x00, 0x00, 0x54, 0x00, 0x00}),
              node[1].frame);
}

TEST(SmartPlug, OnOffChangesTheAttributeAndReportsIt) {
    Bench bench(1000, true);
    explicit_output(bench);
    // Reported on change only (maximum interval 0).
    bench.send(
        zcl(plug, 0x0006, {0x00, 0x01, 0x06, 0x00, 0x00, 0x00, 0x10, 0x00, 0x00, 0x00, 0x00}));
    EXPECT_TRUE(arrived_as({{1, soon, tx_status(1, 0x5A31, 0x00)},
                            {250, 450, zcl_from(plug, 0x0006, {0x18, 0x01, 0x07, 0x00})}},
                           bench.run(1000)));
    bench.send(zcl(plug, 0x0006, {0x11, 0x02, 0x02})); // toggle, no default response
    EXPECT_TRUE(
        arrived_as({{1, soon, tx_status(1, 0x5A31, 0x00)},
                    {250, 450, zcl_from(plug, 0x0006, {0x18, 0x01, 0x0A, 0x00, 0x00, 0x10, 0x01})}},
                   bench.run(1000)));
    bench.send(zcl(plug, 0x0006, {0x00, 0x03, 0x00, 0x00, 0x00}));
    EXPECT_TRUE(arrived_as(
        {{1, soon, tx_status(1, 0x5A31, 0x00)},
         {250, 450, zcl_from(plug, 0x0006, {0x18, 0x03, 0x01, 0x00, 0x00, 0x00, 0x10, 0x01})}},
        bench.run(1000)));
    bench.send(zcl(plug, 0x0006, {0x11, 0x04, 0x00})); // off
    EXPECT_TRUE(
        arrived_as({{1, soon, tx_status(1, 0x5A31, 0x00)},
                    {250, 450, zcl_from(plug, 0x0006, {0x18, 0x02, 0x0A, 0x00, 0x00, 0x10, 0x00})}},
                   bench.run(1000)));
    bench.send(zcl(plug, 0x0006, {0x11, 0x05, 0x00})); // off again: no change, no report
    EXPECT_TRUE(arrived_as({{1, soon, tx_status(1, 0x5A31, 0x00)}}, bench.run(1000)));
}

TEST(TemperatureSensor, ReportsAtTheConfiguredIntervalAsItWakesToPoll) {
    Bench bench(1000, true);
    explicit_output(bench);
    // Measured value, at least 1 s and at most 10 s apart, change 0.5 degC.
    bench.send(zcl(sensor, 0x0402,
                   {0x00, 0x01, 0x06, 0x00, 0x00, 0x00, 0x29, 0x01, 0x00, 0x0A, 0x00, 0x32, 0x00}));
    const Bytes report = zcl_from(sensor, 0x0402, {0x18, 0x01, 0x0A, 0x00, 0x00, 0x29, 0x34, 0x08});
    const Bytes next = zcl_from(sensor, 0x0402, {0x18, 0x02, 0x0A, 0x00, 0x00, 0x29, 0x34, 0x08});
    // Awake ST (5 s) after the request, then asleep SP (320 ms) between
    // polls: each report leaves at the first poll after it fell due.
    EXPECT_TRUE(arrived_as({{1, 400, tx_status(1, 0x9C44, 0x00)},
                            {250, 750, zcl_from(sensor, 0x0402, {0x18, 0x01, 0x07, 0x00})},
                            {10000, 10700, report},
                            {20000, 20700, next}},
                           bench.run(21000)));
}

TEST(TemperatureSensor, ReadsItsBatteryAndTemperature) {
    Bench bench(1000, true);
    explicit_output(bench);
    bench.send(zcl(sensor, 0x0001, {0x00, 0x07, 0x00, 0x20, 0x00, 0x21, 0x00}));
    const std::vector<Arrival> power = bench.run(1500);
    bench.send(zcl(sensor, 0x0402, {0x00, 0x08, 0x00, 0x00, 0x00, 0x01, 0x00, 0x02, 0x00}));
    const std::vector<Arrival> temperature = bench.run(1500);
    ASSERT_EQ(2u, power.size());
    // 3.17 V: 31 x 100 mV; above 3 V counts as full (200 halves of a percent).
    EXPECT_EQ(
        zcl_from(sensor, 0x0001,
                 {0x18, 0x07, 0x01, 0x20, 0x00, 0x00, 0x20, 0x1F, 0x21, 0x00, 0x00, 0x20, 0xC8}),
        power[1].frame);
    ASSERT_EQ(2u, temperature.size());
    EXPECT_EQ(
        zcl_from(sensor, 0x0402, {0x18, 0x08, 0x01, 0x00, 0x00, 0x00, 0x29, 0x34, 0x08, 0x01, 0x00,
                                  0x00, 0x29, 0x60, 0xF0, 0x02, 0x00, 0x00, 0x29, 0x34, 0x21}),
        temperature[1].frame);
}

TEST(OtherMakersDevices, AreNoXBees) {
    Bench bench(1000, true);
    bench.send(remote(plug, "VR"));
    EXPECT_TRUE(arrived_as({{1900, 2100, remote_answer(plug, "VR", 0x04)}}, bench.run(2500)));
    // Node discovery finds the two XBees only.
    bench.send(at("ND"));
    const std::vector<Arrival> found = bench.run(7000);
    ASSERT_EQ(2u, found.size());
    // 0x88, ID, "ND", status, then 16-bit and 64-bit address.
    EXPECT_EQ(Bytes(router_node.begin(), router_node.begin() + 8),
              Bytes(found[0].frame.begin() + 7, found[0].frame.begin() + 15));
    EXPECT_EQ(Bytes(end_device_node.begin(), end_device_node.begin() + 8),
              Bytes(found[1].frame.begin() + 7, found[1].frame.begin() + 15));
}
