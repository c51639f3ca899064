// A sleeping end device: its parent holds what is sent to it until it polls,
// and drops it after the parent's hold time with the radio's status.
#include "bench.h"
#include "frames.h"
#include "named.h"

#include <gtest/gtest.h>

using namespace sim_frames;

namespace {

constexpr std::uint32_t soon = 100;

void settle(Bench& bench, const Bytes& request) {
    bench.send(request);
    bench.run(200);
}

struct SleepCase : Named<SleepCase> {
    Bytes parent_sp; // the coordinator's SP, x 10 ms
    Bytes child_sp;  // the end device's
    Bytes request;   // sent once it sleeps
    std::vector<Expect> out;
};

class SimSleep : public testing::TestWithParam<SleepCase> {};

} // namespace

TEST_P(SimSleep, ParentHoldsWhatIsSentUntilThePollOrDropsIt) {
    const SleepCase& c = GetParam();
    Bench bench;
    settle(bench, at("SP", c.parent_sp));
    settle(bench, remote(end_device_node, "ST", {0x00, 0x64})); // awake 100 ms after data
    settle(bench, remote(end_device_node, "SP", c.child_sp));
    settle(bench, remote(end_device_node, "SM", {0x04}));
    bench.run(150); // asleep now
    bench.send(c.request);
    EXPECT_TRUE(arrived_as(c.out, bench.run(14000)));
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Cases, SimSleep, testing::Values(
    // Asleep 1 s, the poll comes within the 1.2 s the parent holds data.
    SleepCase{{"RemoteCommandWaitsForThePoll"}, {0x20}, {0x00, 0x64}, remote(end_device_node, "NI"),
              {{200, 1100, remote_answer(end_device_node, "NI", 0, bytes_of("SENSOR-END"))}}},
    SleepCase{{"TransmitStatusComesWithTheDelivery"}, {0x20}, {0x00, 0x64},
              transmit(end_device_node, bytes_of("x")),
              {{200, 1100, tx_status(1, 0x3E21, 0x00)}}},
    // Asleep 28 s: after 1.2 s (the shortest hold) the parent gives up.
    SleepCase{{"RemoteCommandIsLostAfterTheHoldTime"}, {0x20}, {0x0A, 0xF0},
              remote(end_device_node, "NI"),
              {{1200, 1300, remote_answer(end_device_node, "NI", 4)}}},
    SleepCase{{"DataIsLostAfterTheHoldTime"}, {0x20}, {0x0A, 0xF0},
              transmit(end_device_node, bytes_of("x")),
              {{1200, 1300, tx_status(1, 0xFFFD, 0x75)}}},
    // The parent's own SP sets the hold: 10 s x 1.2 covers an 8 s sleep.
    SleepCase{{"LongerParentSpHoldsLonger"}, {0x03, 0xE8}, {0x03, 0x20},
              transmit(end_device_node, bytes_of("x")),
              {{7000, 8200, tx_status(1, 0x3E21, 0x00)}}},
    SleepCase{{"ButNotPastItsHoldTime"}, {0x03, 0xE8}, {0x07, 0xD0},
              transmit(end_device_node, bytes_of("x")),
              {{12000, 12100, tx_status(1, 0xFFFD, 0x75)}}}),
    SleepCase::by_name);
// clang-format on

TEST(SimSleep, SmZeroTakesEffectAtThePollAndKeepsTheChildAwake) {
    Bench bench;
    settle(bench, remote(end_device_node, "ST", {0x00, 0x64}));
    settle(bench, remote(end_device_node, "SP", {0x00, 0x64}));
    settle(bench, remote(end_device_node, "SM", {0x04}));
    bench.run(150);
    bench.send(remote(end_device_node, "SM", {0x00}, 2));
    EXPECT_TRUE(
        arrived_as({{200, 1100, remote_answer(end_device_node, "SM", 0, {}, 2)}}, bench.run(1200)));
    bench.run(3000); // long past ST and SP
    bench.send(remote(end_device_node, "NI", {}, 3));
    EXPECT_TRUE(
        arrived_as({{1, soon, remote_answer(end_device_node, "NI", 0, bytes_of("SENSOR-END"), 3)}},
                   bench.run(500)));
}

TEST(SimSleep, AwakeEndDeviceAnswersAtOnceAndMarksWhatItSends) {
    Bench bench;
    settle(bench, at("AO", {0x01}));
    bench.send(explicit_request(end_device_node, 0x00, 0x00, 0x0005, 0x0000, {0x31, 0x21, 0x3E}));
    const std::vector<Arrival> got = bench.run(1000);
    ASSERT_EQ(2u, got.size());
    EXPECT_TRUE(same_bytes(tx_status(1, 0x3E21, 0x00), got[0].frame));
    EXPECT_EQ(0x41, got[1].frame[17]) << "acknowledged, from an end device";
}

namespace {

// The coordinator's free child-table entries: 9 with the end device, 10 without.
std::uint8_t free_children(Bench& bench) {
    bench.send(at("NC", {}, 9));
    const std::vector<Arrival> got = bench.run(soon);
    return got.size() == 1 && got[0].frame.size() == 6 ? got[0].frame[5] : 0;
}

struct PollTimeoutCase : Named<PollTimeoutCase> {
    Bytes parent_sp, parent_sn;
    std::uint32_t timeout_ms; // 0: not within the child's 28 s sleep
};

class SimPollTimeout : public testing::TestWithParam<PollTimeoutCase> {};

} // namespace

TEST_P(SimPollTimeout, ParentForgetsAChildItHasNotHeardFromUntilItPollsAgain) {
    const PollTimeoutCase& c = GetParam();
    Bench bench;
    settle(bench, at("SP", c.parent_sp));
    settle(bench, at("SN", c.parent_sn));
    settle(bench, remote(end_device_node, "ST", {0x00, 0x64}));
    settle(bench, remote(end_device_node, "SP", {0x0A, 0xF0})); // 28 s
    settle(bench, remote(end_device_node, "SM", {0x04}));       // asleep within 200 ms
    if (c.timeout_ms == 0) {
        bench.run(27000);
        EXPECT_EQ(9, free_children(bench));
        return;
    }
    bench.run(c.timeout_ms - 400);
    EXPECT_EQ(9, free_children(bench)) << "just before the timeout";
    bench.run(400);
    EXPECT_EQ(10, free_children(bench)) << "just after it";
    bench.run(28300 - c.timeout_ms - 2 * soon);
    EXPECT_EQ(9, free_children(bench)) << "its poll brings it back";
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Cases, SimPollTimeout, testing::Values(
    // 3 x 0.32 s is under the shortest timeout.
    PollTimeoutCase{{"AtLeastFiveSeconds"}, {0x20}, {0x01}, 5000},
    // 3 x 0.32 s x 16
    PollTimeoutCase{{"SleepPeriodsMultiply"}, {0x20}, {0x10}, 15360},
    // 3 x 10 s covers the child's 28 s.
    PollTimeoutCase{{"ThreeParentSleepPeriods"}, {0x03, 0xE8}, {0x01}, 0}),
    PollTimeoutCase::by_name);
// clang-format on

TEST(SimPollTimeout, AForgottenChildCannotBeReached) {
    Bench bench;
    settle(bench, remote(end_device_node, "ST", {0x00, 0x64}));
    settle(bench, remote(end_device_node, "SP", {0x0A, 0xF0}));
    settle(bench, remote(end_device_node, "SM", {0x04}));
    bench.run(5500);
    // Found nowhere, rather than held for the poll and lost after 1.2 s.
    bench.send(transmit(end_device_node, bytes_of("x"), 2));
    EXPECT_TRUE(arrived_as({{2000, 5500, tx_status(2, 0xFFFD, 0x24)}}, bench.run(6000)));
}

TEST(SimSleep, SleepImmediatelyEndsTheWakeTime) {
    Bench bench;
    settle(bench, remote(end_device_node, "SP", {0x00, 0x64})); // 1 s
    settle(bench, remote(end_device_node, "SM", {0x04}));       // awake ST = 5 s
    bench.send(remote(end_device_node, "NI", {}, 2));
    EXPECT_TRUE(
        arrived_as({{1, soon, remote_answer(end_device_node, "NI", 0, bytes_of("SENSOR-END"), 2)}},
                   bench.run(200)));
    settle(bench, remote(end_device_node, "SI", {}, 3));
    bench.send(remote(end_device_node, "NI", {}, 4));
    EXPECT_TRUE(arrived_as(
        {{500, 1000, remote_answer(end_device_node, "NI", 0, bytes_of("SENSOR-END"), 4)}},
        bench.run(1200)))
        << "held until the poll a sleep period after SI";
}

// From the factory it sleeps: awake ST (5 s) after power-up, then a poll of
// its parent every SP (320 ms); a command sent between two polls waits for
// the next one, and so does data.
TEST(SimSleep, ByDefaultItSleepsAndAnswersAtItsNextPoll) {
    Bench bench;
    bench.run(5400); // asleep since 5000 ms; it polls at 5320 and 5640
    bench.send(remote(end_device_node, "SL"));
    EXPECT_TRUE(
        arrived_as({{200, 300, remote_answer(end_device_node, "SL", 0, {0x40, 0x62, 0xF1, 0xE3})}},
                   bench.run(1000)));
    // Awake until 10640 (ST after the command), then polls at 10960, 11280,
    // 11600, 11920: data sent at 11620 waits 300 ms.
    bench.run(5220);
    bench.send(transmit(end_device_node, bytes_of("x"), 2));
    EXPECT_TRUE(arrived_as({{250, 400, tx_status(2, 0x3E21, 0x00)}}, bench.run(1000)));
}
