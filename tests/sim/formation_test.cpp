// Forming the network anew: NR, a new ID applied by AC, CN or WR and FR;
// the modem statuses, OP and AI at each step, and the nodes joining again.
#include "bench.h"
#include "frames.h"

#include <gtest/gtest.h>

using namespace sim_frames;

namespace {

constexpr std::uint32_t soon = 100;
const Bytes pan_1234 = {0, 0, 0, 0, 0, 0, 0x12, 0x34};
const Bytes first_pan = {0x2F, 0x61, 0xA9, 0xC3, 0x0B, 0x7D, 0x4E, 0x58};

// The disassociation and the new network, as the host sees them.
std::vector<Expect> reformed_after(Bytes answer) {
    return {{1, soon, std::move(answer)},
            {300, 400, modem_status(0x03)},
            {900, 1000, modem_status(0x06)}};
}

Bytes ask(Bench& bench, const Bytes& request) {
    bench.send(request);
    const std::vector<Arrival> got = bench.run(soon);
    return got.size() == 1 ? got[0].frame : Bytes{};
}

} // namespace

TEST(SimFormation, NewIdAppliedAtOnceFormsANewNetwork) {
    Bench bench;
    bench.send(at("ID", {0x12, 0x34}));
    EXPECT_TRUE(arrived_as(reformed_after(at_answer("ID", 0)), bench.run(1000)));
    EXPECT_TRUE(same_bytes(at_answer("OP", 0, pan_1234, 2), ask(bench, at("OP", {}, 2))));
    EXPECT_TRUE(same_bytes(at_answer("AI", 0, {0x00}, 3), ask(bench, at("AI", {}, 3))));
}

TEST(SimFormation, QueuedIdWaitsForAcOrCn) {
    for (const char* apply : {"AC", "CN"}) {
        Bench bench;
        ask(bench, queued("ID", {0x12, 0x34}));
        // A query in a queued frame applies nothing.
        EXPECT_TRUE(same_bytes(at_answer("OP", 0, first_pan, 2), ask(bench, queued("OP", {}, 2))));
        bench.send(at(apply, {}, 3));
        EXPECT_TRUE(arrived_as(reformed_after(at_answer(apply, 0, {}, 3)), bench.run(1000)))
            << apply;
        EXPECT_TRUE(same_bytes(at_answer("OP", 0, pan_1234, 4), ask(bench, at("OP", {}, 4))));
    }
}

TEST(SimFormation, WrittenIdTakesEffectAtTheRestart) {
    Bench bench;
    ask(bench, queued("ID", {0x12, 0x34}));
    ask(bench, queued("WR", {}, 2));
    bench.send(at("FR", {}, 3));
    EXPECT_TRUE(arrived_as({{1, soon, at_answer("FR", 0, {}, 3)},
                            {450, 600, modem_status(0x01)},
                            {850, 1000, modem_status(0x06)}},
                           bench.run(1000)));
    EXPECT_TRUE(same_bytes(at_answer("OP", 0, pan_1234, 4), ask(bench, at("OP", {}, 4))));
    bench.run(1500);
    EXPECT_TRUE(same_bytes(remote_answer(router_node, "OP", 0, pan_1234, 5),
                           ask(bench, remote(router_node, "OP", {}, 5))));
}

TEST(SimFormation, AiShowsEachStepOfANetworkReset) {
    Bench bench;
    bench.send(at("NR", {0x00}));
    bench.run(500); // disassociated, forming
    EXPECT_TRUE(same_bytes(at_answer("AI", 0, {0xFF}, 2), ask(bench, at("AI", {}, 2))));
    bench.run(500); // formed; the others still join
    EXPECT_TRUE(same_bytes(at_answer("AI", 0, {0x00}, 3), ask(bench, at("AI", {}, 3))));
    const Bytes op = ask(bench, at("OP", {}, 4));
    ASSERT_EQ(13u, op.size());
    EXPECT_FALSE(same_bytes(first_pan, {op.begin() + 5, op.end()})) << "ID 0 picks a new PAN";
    bench.run(600);
    EXPECT_TRUE(same_bytes(remote_answer(router_node, "AI", 0, {0x00}, 5),
                           ask(bench, remote(router_node, "AI", {}, 5))));
}

TEST(SimFormation, RouterWithAnotherIdFindsNoNetwork) {
    Bench bench;
    ask(bench, remote(router_node, "ID", {0x55, 0x55}));
    bench.run(2000);
    bench.send(remote(router_node, "AI", {}, 2));
    const Address unreachable = {0x00, 0x13, 0xA2, 0x00, 0x40, 0x52, 0x2B, 0xAA, 0xFF, 0xFE};
    EXPECT_TRUE(
        arrived_as({{1000, 3000, remote_answer(unreachable, "AI", 4, {}, 2)}}, bench.run(3000)));
    // A broadcast reaches only the nodes on the network: the end device answers.
    bench.send(remote(everyone, "NJ", {}, 4));
    EXPECT_TRUE(arrived_as({{1, soon, remote_answer(end_device_node, "NJ", 0, {0xFF}, 4)}},
                           bench.run(500)));
    // The coordinator never left: its network and AI are as before.
    EXPECT_TRUE(same_bytes(at_answer("OP", 0, first_pan, 3), ask(bench, at("OP", {}, 3))));
}

TEST(SimFormation, RouterResetWithAnotherSavedIdStaysOut) {
    Bench bench;
    // Written, not applied: only the reset brings it into force.
    ask(bench, remote(router_node, "ID", {0x55, 0x55}, 1, 0x00));
    ask(bench, remote(router_node, "WR", {}, 2, 0x00));
    ask(bench, remote(router_node, "FR", {}, 3));
    bench.run(2000);
    bench.send(remote(router_node, "AI", {}, 4));
    const Address unreachable = {0x00, 0x13, 0xA2, 0x00, 0x40, 0x52, 0x2B, 0xAA, 0xFF, 0xFE};
    EXPECT_TRUE(
        arrived_as({{1000, 3000, remote_answer(unreachable, "AI", 4, {}, 4)}}, bench.run(3000)));
}

TEST(SimFormation, RouterResetOnTheSamePanJoinsAgain) {
    Bench bench;
    ask(bench, remote(router_node, "NI", bytes_of("HALL"), 1, 0x00));
    ask(bench, remote(router_node, "WR", {}, 2));
    ask(bench, remote(router_node, "FR", {}, 3));
    bench.run(2000);
    EXPECT_TRUE(same_bytes(remote_answer(router_node, "AI", 0, {0x00}, 4),
                           ask(bench, remote(router_node, "AI", {}, 4))));
}

// SC 0x0010 allows channel 0x0F only: the coordinator leaves 0x14 and forms
// there, with a new 16-bit PAN; the router follows.
TEST(SimFormation, FormsOnAChannelScAllows) {
    Bench bench;
    const Bytes first_oi = ask(bench, at("OI", {}, 2));
    ASSERT_EQ(7u, first_oi.size());
    bench.send(at("SC", {0x00, 0x10}));
    EXPECT_TRUE(arrived_as(reformed_after(at_answer("SC", 0)), bench.run(1000)));
    EXPECT_TRUE(same_bytes(at_answer("CH", 0, {0x0F}, 3), ask(bench, at("CH", {}, 3))));
    const Bytes oi = ask(bench, at("OI", {}, 4));
    ASSERT_EQ(7u, oi.size());
    EXPECT_FALSE(same_bytes({first_oi.begin() + 5, first_oi.end()}, {oi.begin() + 5, oi.end()}))
        << "a new network, a new OI";
    bench.run(600);
    EXPECT_TRUE(same_bytes(remote_answer(router_node, "CH", 0, {0x0F}, 5),
                           ask(bench, remote(router_node, "CH", {}, 5))));
}

// A stack writes ID, ZS and EE one after the other: one leave, one new network.
TEST(SimFormation, SeveralNetworkSettingsMakeOneLeave) {
    Bench bench;
    bench.send(at("ID", {0x12, 0x34}, 1));
    bench.send(at("ZS", {0x02}, 2));
    bench.send(at("EE", {0x01}, 3));
    EXPECT_TRUE(arrived_as({{1, soon, at_answer("ID", 0, {}, 1)},
                            {1, soon, at_answer("ZS", 0, {}, 2)},
                            {1, soon, at_answer("EE", 0, {}, 3)},
                            {300, 400, modem_status(0x03)},
                            {900, 1000, modem_status(0x06)}},
                           bench.run(2000)));
}

// A stack that reads AI, OI and CH right after a change of network must not
// take the old network for the new one.
TEST(SimFormation, TheOldNetworkIsGoneFromTheAnswerOn) {
    Bench bench;
    bench.send(at("ID", {0x12, 0x34}, 1));
    bench.send(at("AI", {}, 2));
    bench.send(at("OI", {}, 3));
    bench.send(at("CH", {}, 4));
    EXPECT_TRUE(arrived_as({{1, soon, at_answer("ID", 0, {}, 1)},
                            {1, soon, at_answer("AI", 0, {0xFF}, 2)},
                            {1, soon, at_answer("OI", 0, {0xFF, 0xFF}, 3)},
                            {1, soon, at_answer("CH", 0, {0x00}, 4)},
                            {300, 400, modem_status(0x03)},
                            {900, 1000, modem_status(0x06)}},
                           bench.run(1000)));
    bench.send(at("AI", {}, 5));
    EXPECT_TRUE(arrived_as({{1, soon, at_answer("AI", 0, {0x00}, 5)}}, bench.run(200)));
}
