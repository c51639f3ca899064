// Saved settings: WR, power-up and FR from the saved set, RE, and the text
// form a file keeps them in.
#include "bench.h"
#include "frames.h"
#include "named.h"
#include "saved_settings.h"

#include <gtest/gtest.h>

#include <ostream>

using namespace sim_frames;

namespace {

constexpr std::uint32_t soon = 100;

Bytes ask(Bench& bench, const Bytes& request) {
    bench.send(request);
    const std::vector<Arrival> got = bench.run(soon);
    return got.size() == 1 ? got[0].frame : Bytes{};
}

// Powers the radios up again, as a close and open of the port does, and
// reads the boot frames.
std::vector<Arrival> reopen(Bench& bench) {
    bench.network.power_up(bench.now);
    bench.sent_at = bench.now;
    return bench.run(50);
}

} // namespace

TEST(SimSaved, WrittenSettingsSurviveAReopenAndUnwrittenOnesDoNot) {
    Bench bench;
    ask(bench, at("NI", bytes_of("KITCHEN")));
    ask(bench, at("WR", {}, 2));
    ask(bench, at("NT", {0x40}, 3)); // not written
    ask(bench, remote(router_node, "NI", bytes_of("HALL"), 4));
    ask(bench, remote(router_node, "WR", {}, 5));
    EXPECT_EQ(2u, reopen(bench).size()); // the boot frames
    EXPECT_TRUE(
        same_bytes(at_answer("NI", 0, bytes_of("KITCHEN"), 6), ask(bench, at("NI", {}, 6))));
    EXPECT_TRUE(same_bytes(at_answer("NT", 0, {0x3C}, 7), ask(bench, at("NT", {}, 7))));
    EXPECT_TRUE(same_bytes(remote_answer(router_node, "NI", 0, bytes_of("HALL"), 8),
                           ask(bench, remote(router_node, "NI", {}, 8))));
}

TEST(SimSaved, ReRestoresFactorySettingsAndWrKeepsThem) {
    Bench bench;
    ask(bench, at("NI", bytes_of("KITCHEN")));
    ask(bench, at("WR", {}, 2));
    ask(bench, at("RE", {}, 3));
    EXPECT_TRUE(same_bytes(at_answer("NI", 0, bytes_of("SIM-COORDINATOR"), 4),
                           ask(bench, at("NI", {}, 4))));
    reopen(bench); // RE alone writes nothing
    EXPECT_TRUE(
        same_bytes(at_answer("NI", 0, bytes_of("KITCHEN"), 5), ask(bench, at("NI", {}, 5))));
    ask(bench, at("RE", {}, 6));
    ask(bench, at("WR", {}, 7));
    reopen(bench);
    EXPECT_TRUE(same_bytes(at_answer("NI", 0, bytes_of("SIM-COORDINATOR"), 8),
                           ask(bench, at("NI", {}, 8))));
}

TEST(SimSaved, EachWrHandsOverTheWholeSetAndItsTextReadsBackTheSame) {
    Bench bench;
    std::vector<xbee_sim::SavedSettings> writes;
    bench.network.on_write([&](const xbee_sim::SavedSettings& s) {
        writes.push_back(s);
        return true;
    });
    ask(bench, remote(end_device_node, "IR", {0x03, 0xE8}));
    ask(bench, remote(end_device_node, "WR", {}, 2));
    ASSERT_EQ(1u, writes.size());
    ASSERT_EQ(3u, writes[0].size());
    EXPECT_EQ(0x3E8u, writes[0][2].registers.at("IR"));
    xbee_sim::SavedSettings back;
    std::string why;
    ASSERT_TRUE(xbee_sim::parse_saved(xbee_sim::format_saved(writes[0]), back, why)) << why;
    for (std::size_t n = 0; n < 3; ++n) {
        EXPECT_EQ(writes[0][n].registers, back[n].registers) << n;
        EXPECT_EQ(writes[0][n].ni, back[n].ni) << n;
    }
}

TEST(SimSaved, AGivenSetAppliesFromTheNextPowerUp) {
    Bench bench;
    xbee_sim::SavedSettings saved;
    std::string why;
    ASSERT_TRUE(xbee_sim::parse_saved("xbee-sim saved settings 1\n"
                                      "# the coordinator in API mode 2\n"
                                      "node 0013A20040A1C0D1\n"
                                      "AP 2\n"
                                      "NI LOFT\n",
                                      saved, why))
        << why;
    bench.network.set_saved(saved);
    bench.escape(true);
    const std::vector<Arrival> boot = reopen(bench);
    ASSERT_EQ(2u, boot.size()); // decoded as escaped frames
    EXPECT_TRUE(
        same_bytes(at_answer("NI", 0, bytes_of("LOFT"), 0x13), ask(bench, at("NI", {}, 0x13))));
    EXPECT_TRUE(same_bytes(remote_answer(router_node, "NI", 0, bytes_of("ECHO-ROUTER"), 2),
                           ask(bench, remote(router_node, "NI", {}, 2))));
}

TEST(SimSaved, ARouterSavedOnAnotherPanStaysOutAfterThePowerUp) {
    Bench bench;
    xbee_sim::SavedSettings saved;
    std::string why;
    ASSERT_TRUE(xbee_sim::parse_saved("xbee-sim saved settings 1\n"
                                      "node 0013A20040522BAA\n"
                                      "ID 1234\n",
                                      saved, why))
        << why;
    bench.network.set_saved(saved);
    reopen(bench);
    bench.send(remote(router_node, "AI", {}, 2));
    const Address unreachable = {0x00, 0x13, 0xA2, 0x00, 0x40, 0x52, 0x2B, 0xAA, 0xFF, 0xFE};
    EXPECT_TRUE(
        arrived_as({{1000, 3000, remote_answer(unreachable, "AI", 4, {}, 2)}}, bench.run(3000)));
    // The end device, on the coordinator's PAN, still answers.
    EXPECT_TRUE(same_bytes(remote_answer(end_device_node, "NJ", 0, {0xFF}, 3),
                           ask(bench, remote(end_device_node, "NJ", {}, 3))));
}

struct BrokenCase : Named<BrokenCase> {
    const char* text;
    const char* why;
};

class SimSavedText : public testing::TestWithParam<BrokenCase> {};

TEST_P(SimSavedText, IsRefusedWholeWithTheLineAndWhy) {
    xbee_sim::SavedSettings saved = {xbee_sim::factory_settings(0)};
    saved[0].ni = "UNTOUCHED";
    std::string why;
    EXPECT_FALSE(xbee_sim::parse_saved(GetParam().text, saved, why));
    EXPECT_EQ(GetParam().why, why);
    ASSERT_EQ(1u, saved.size());
    EXPECT_EQ("UNTOUCHED", saved[0].ni);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Texts, SimSavedText, testing::Values(
    BrokenCase{"Empty", "", "line 0: empty: not a saved-settings file"},
    BrokenCase{"OtherFile", "hello\n",
               "line 1: not a saved-settings file (the first line must be \"xbee-sim saved settings 1\")"},
    BrokenCase{"SettingBeforeNode", "xbee-sim saved settings 1\nNT 3C\n",
               "line 2: a setting before any \"node\" line"},
    BrokenCase{"UnknownRadio", "xbee-sim saved settings 1\nnode 0013A20040DEAD01\n",
               "line 2: no radio has the address 0013A20040DEAD01"},
    BrokenCase{"ShortAddress", "xbee-sim saved settings 1\nnode 40A1C0D1X\n",
               "line 2: a node is named by 16 hex digits"},
    BrokenCase{"RadioTwice",
               "xbee-sim saved settings 1\nnode 0013A20040A1C0D1\nnode 0013A20040A1C0D1\n",
               "line 3: radio 0013A20040A1C0D1 is listed twice"},
    BrokenCase{"UnknownCommand", "xbee-sim saved settings 1\nnode 0013A20040A1C0D1\nQQ 1\n",
               "line 3: QQ is no setting of this radio"},
    BrokenCase{"ReadOnlyCommand", "xbee-sim saved settings 1\nnode 0013A20040A1C0D1\nSH 1\n",
               "line 3: SH is no setting of this radio"},
    BrokenCase{"NotOnThisRole", "xbee-sim saved settings 1\nnode 0013A20040A1C0D1\nSM 0\n",
               "line 3: SM is no setting of this radio"},
    BrokenCase{"OutOfRange", "xbee-sim saved settings 1\nnode 0013A20040A1C0D1\nNT 1F\n",
               "line 3: bad value for NT: 1F"},
    BrokenCase{"TooWide", "xbee-sim saved settings 1\nnode 0013A20040A1C0D1\nNT 0003C\n",
               "line 3: bad value for NT: 0003C"},
    BrokenCase{"NotHex", "xbee-sim saved settings 1\nnode 0013A20040A1C0D1\nNT 3G\n",
               "line 3: bad value for NT: 3G"},
    BrokenCase{"NoValue", "xbee-sim saved settings 1\nnode 0013A20040A1C0D1\nNT\n",
               "line 3: expected a command, a space and a value"},
    BrokenCase{"NodeIdentifierTooLong",
               "xbee-sim saved settings 1\nnode 0013A20040A1C0D1\nNI ABCDEFGHIJKLMNOPQRSTU\n",
               "line 3: NI takes up to 20 printable characters"}),
    BrokenCase::by_name);
// clang-format on
