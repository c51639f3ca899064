// The serial line and the adapter: rate, latency timer, queue bound, settings.
#include "bench.h"
#include "frame_table.h"
#include "frames.h"
#include "link.h"
#include "named.h"

#include <gtest/gtest.h>

#include <ostream>

namespace {
const Bytes query_ni = data_of(at_command_ni);
} // namespace

struct TimerCase : Named<TimerCase> {
    std::uint32_t latency_ms; // 0: left at the chip's own
    std::vector<std::pair<std::uint32_t, std::size_t>> first_changes;
    std::uint32_t all_there; // when the 24th byte is readable
};

const TimerCase timer_cases[] = {
    {"Default", 0, {{1032, 13}, {1048, 24}}, 1048},
    {"SetTo16", 16, {{1032, 13}, {1048, 24}}, 1048},
    // The 24th byte is done at 1043.3 ms.
    {"SetTo2", 2, {{1020, 1}, {1022, 3}, {1024, 5}}, 1044},
    {"SetTo5", 5, {{1020, 1}, {1025, 6}}, 1045},
};

class SimLatency : public testing::TestWithParam<TimerCase> {};

TEST_P(SimLatency, HandsBytesOverOnTheTimersGridAtTheLinesRate) {
    const TimerCase& c = GetParam();
    Bench bench; // powered up at 1000: the timer expires at 1000 + n * period
    if (c.latency_ms != 0) {
        bench.network.set_latency(c.latency_ms, 1000);
    }
    EXPECT_EQ(c.latency_ms != 0 ? c.latency_ms : 16u, bench.network.latency());
    bench.send(query_ni);
    // 8 bytes to the radio (8.3 ms), 10 ms to answer, 24 bytes back at
    // 1.04 ms each from 1018.3 ms on.
    std::vector<std::pair<std::uint32_t, std::size_t>> changes;
    std::size_t last = 0;
    for (std::uint32_t t = 1000; t <= 1100; ++t) {
        const std::size_t n = bench.network.readable(t);
        if (n != last) {
            changes.emplace_back(t, n);
            last = n;
        }
    }
    ASSERT_GE(changes.size(), c.first_changes.size());
    EXPECT_EQ(c.first_changes,
              decltype(changes)(changes.begin(), changes.begin() + c.first_changes.size()));
    EXPECT_EQ(std::make_pair(c.all_there, std::size_t{24}), changes.back());
    const std::uint32_t period = bench.network.latency();
    for (const auto& change : changes) {
        EXPECT_EQ(0u, (change.first - 1000) % period) << change.first;
    }
}

INSTANTIATE_TEST_SUITE_P(Timers, SimLatency, testing::ValuesIn(timer_cases), TimerCase::by_name);

TEST(SimLatency, APowerUpKeepsTheChipsTimer) {
    Bench bench;
    bench.network.set_latency(2, 1000);
    bench.network.power_up(2000);
    EXPECT_EQ(2u, bench.network.latency());
}

TEST(SimLine, SendsAFullUsbPacketBeforeTheTimerExpires) {
    xbee_sim::SerialLink link;
    link.reset(0);
    link.set_line(true, 115200);
    link.radio_send(Bytes(100, 0x55), 0); // 86.8 us a byte
    link.advance(5300);
    EXPECT_EQ(0u, link.readable());
    link.advance(5400); // the 62nd byte is done at 5382 us
    EXPECT_EQ(62u, link.readable());
    link.advance(15999);
    EXPECT_EQ(62u, link.readable());
    link.advance(16000); // the rest at the timer
    EXPECT_EQ(100u, link.readable());
}

TEST(SimLine, LosesWhatTheFullReceiveQueueCannotHold) {
    Bench bench;
    const Bytes fast_samples = {
        0x17,                                           // Remote AT Command Request
        0x01,                                           // frame ID
        0x00, 0x13, 0xA2, 0x00, 0x40, 0x62, 0xF1, 0xE3, // end device, 64-bit
        0x3E, 0x21,                                     // 16-bit
        0x02,                                           // apply changes
        0x49, 0x52,                                     // IR
        0x00, 0x32,                                     // 50 ms
    };
    bench.send(fast_samples);
    // 24 bytes every 50 ms: 4096 bytes take about 8.5 s.
    const std::uint32_t end = bench.now + 12000;
    EXPECT_EQ(4096u, bench.network.readable(end));
    std::vector<std::uint8_t> all(8192);
    EXPECT_EQ(4096u, bench.network.read(all.data(), all.size(), end));
    all.resize(4096);
    // What was kept is the beginning of the stream, frame after frame.
    const std::vector<Bytes> frames = xbee_sim::decode_frames(all);
    ASSERT_GE(frames.size(), 150u);
    EXPECT_EQ(0x97, frames[0][0]);
    EXPECT_EQ(0x92, frames[1][0]);
    EXPECT_EQ(0x92, frames.back()[0]);
    // Room again: the next samples come in.
    EXPECT_GT(bench.network.readable(end + 100), 0u);
}

struct LineCase : Named<LineCase> {
    std::uint32_t baud;
    std::uint8_t bits, stop, parity;
};

class SimLineMismatch : public testing::TestWithParam<LineCase> {};

TEST_P(SimLineMismatch, LeavesTheRadioSilentUntil9600_8N1) {
    Bench bench;
    bench.line(GetParam().baud, GetParam().bits, GetParam().stop, GetParam().parity);
    bench.send(query_ni);
    EXPECT_TRUE(bench.run(1000).empty());
    bench.line(9600, 8, 0, 0);
    bench.send(query_ni);
    EXPECT_EQ(1u, bench.run(1000).size());
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Settings, SimLineMismatch, testing::Values(
    LineCase{"Baud19200", 19200, 8, 0, 0},
    LineCase{"Baud4800", 4800, 8, 0, 0},
    LineCase{"SevenBits", 9600, 7, 0, 0},
    LineCase{"TwoStopBits", 9600, 8, 2, 0},
    LineCase{"EvenParity", 9600, 8, 0, 2},
    LineCase{"OddParity", 9600, 8, 0, 1}),
    LineCase::by_name);
// clang-format on

TEST(SimLine, FollowsTheRadiosNewBaudRateAfterItsAnswer) {
    Bench bench;
    bench.send({0x08, 0x01, 'B', 'D', 0x04}); // 19200
    EXPECT_TRUE(arrived_as({{1, 100, {0x88, 0x01, 'B', 'D', 0x00}}}, bench.run(500)));
    bench.send(query_ni);
    EXPECT_TRUE(bench.run(1000).empty());
    bench.line(19200, 8, 0, 0);
    bench.send(query_ni);
    EXPECT_EQ(1u, bench.run(1000).size());
}

TEST(SimLine, DeliversNothingBeforePowerUp) {
    xbee_sim::Network network;
    network.write(query_ni.data(), query_ni.size(), 0);
    EXPECT_EQ(0u, network.readable(5000));
    EXPECT_FALSE(network.powered());
}

TEST(SimLine, TellsWhenTheQueueNextChanges) {
    Bench bench;
    // Nothing for the host; the end device falls asleep ST (5 s) after power-up.
    EXPECT_EQ(5000u, bench.network.next_change(bench.now));
    bench.send(query_ni);
    std::uint32_t t = bench.now;
    // Sleeping for what next_change says reaches the answer without polling.
    for (int hops = 0; hops < 10 && bench.network.readable(t) < 24; ++hops) {
        t += bench.network.next_change(t);
    }
    EXPECT_EQ(24u, bench.network.readable(t));
    EXPECT_EQ(1048u, t);
}

// The radio starts up on the line the host opens with; at another speed its
// power-up frames are noise, and what the host sends is not understood.
TEST(SimLine, PowerUpFramesReachOnlyAHostOnTheRadiosLine) {
    struct Case {
        int radio_bd;
        std::uint32_t host_baud;
        bool frames;
    };
    // clang-format off
    const Case cases[] = {
        {-1, 9600, true},   {-1, 115200, false}, {-1, 19200, false},
        {7, 115200, true},  {7, 9600, false},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "BD " << c.radio_bd << ", host " << c.host_baud);
        xbee_sim::Network network;
        network.set_radio_port(c.radio_bd, -1);
        network.power_up(1000);
        network.set_line({c.host_baud, 8, 0, 0}, 1000);
        std::uint8_t buffer[512];
        const std::size_t n = network.read(buffer, sizeof buffer, 1000);
        EXPECT_EQ(c.frames, !xbee_sim::decode_frames(Bytes(buffer, buffer + n)).empty());
        if (!c.frames) {
            EXPECT_EQ(0u, n);
        }
        // Nothing that comes later is understood either.
        const Bytes ni = xbee_sim::encode_frame(query_ni, false);
        network.write(ni.data(), ni.size(), 1001);
        const std::size_t later = network.read(buffer, sizeof buffer, 3000);
        EXPECT_EQ(c.frames, !xbee_sim::decode_frames(Bytes(buffer, buffer + later)).empty());
    }
}

// Behind an adapter that stays plugged in, a program that opens the port
// finds the radios as the last one left them: no power-up frames, settings
// not written still there; what nobody read is gone.
TEST(SimLine, AReopenIsNoPowerCycle) {
    Bench bench;
    using sim_frames::remote, sim_frames::remote_answer, sim_frames::router_node;
    bench.send(remote(router_node, "NH", {0x05}));
    bench.run(200);
    bench.send(query_ni);
    EXPECT_LT(0u, bench.network.readable(bench.now + 200)); // left unread
    bench.now += 200;
    bench.network.open_port(bench.now);
    EXPECT_EQ(0u, bench.network.readable(bench.now));
    bench.send(remote(router_node, "NH", {}, 2));
    EXPECT_TRUE(
        arrived_as({{1, 100, remote_answer(router_node, "NH", 0, {0x05}, 2)}}, bench.run(1000)));
}
