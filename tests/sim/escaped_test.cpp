// API mode 2: escaping in the codec, and the simulated radio switching to it.
#include "bench.h"
#include "frames.h"
#include "named.h"

#include <gtest/gtest.h>

#include <ostream>

using namespace sim_frames;

namespace {

constexpr std::uint32_t soon = 100;

struct EscapeCase : Named<EscapeCase> {
    Bytes frame_data;
    Bytes wire; // AP=2
};

class SimEscaping : public testing::TestWithParam<EscapeCase> {};

} // namespace

TEST_P(SimEscaping, EncodesAndDecodesBack) {
    EXPECT_TRUE(same_bytes(GetParam().wire, xbee_sim::encode_frame(GetParam().frame_data, true)));
    const std::vector<Bytes> back = xbee_sim::decode_frames(GetParam().wire, true);
    ASSERT_EQ(1u, back.size());
    EXPECT_TRUE(same_bytes(GetParam().frame_data, back[0]));
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Frames, SimEscaping, testing::Values(
    EscapeCase{"NothingToEscape", {0x08, 0x01, 'N', 'I'}, {0x7E, 0x00, 0x04, 0x08, 0x01, 'N', 'I', 0x5F}},
    // Each of the four bytes in the data, and a checksum that needs it.
    EscapeCase{"EveryReservedByte", {0x10, 0x7E, 0x7D, 0x11, 0x13, 0x53},
               {0x7E, 0x00, 0x06, 0x10, 0x7D, 0x5E, 0x7D, 0x5D, 0x7D, 0x31, 0x7D, 0x33, 0x53, 0x7D,
                0x5D}},
    EscapeCase{"LengthOf0x13", Bytes(0x13, 0x01),
               joined({{0x7E, 0x00, 0x7D, 0x33}, Bytes(0x13, 0x01), {0xEC}})},
    // A remote answer whose addresses carry 0x13, 0x7D and 0x11.
    EscapeCase{"AddressesInAnAnswer",
               {0x97, 0x01, 0x00, 0x13, 0xA2, 0x00, 0x40, 0x7D, 0x84, 0x11, 0x7D, 0x84, 'S', 'L', 0x00},
               {0x7E, 0x00, 0x0F, 0x97, 0x01, 0x00, 0x7D, 0x33, 0xA2, 0x00, 0x40, 0x7D, 0x5D, 0x84,
                0x7D, 0x31, 0x7D, 0x5D, 0x84, 'S', 'L', 0x00, 0xC0}}),
    EscapeCase::by_name);
// clang-format on

TEST(SimEscaping, BareDelimiterStartsAFrameAnew) {
    const Bytes wire = {0x7E, 0x00, 0x04, 0x08, // a frame cut short
                        0x7E, 0x00, 0x04, 0x08, 0x01, 'N', 'I', 0x5F};
    const std::vector<Bytes> back = xbee_sim::decode_frames(wire, true);
    ASSERT_EQ(1u, back.size());
    EXPECT_TRUE(same_bytes({0x08, 0x01, 'N', 'I'}, back[0]));
}

TEST(SimApiMode2, AnswersApInTheOldModeThenEscapesBothWays) {
    Bench bench;
    bench.send(at("AP", {0x02}));
    EXPECT_TRUE(arrived_as({{1, soon, at_answer("AP", 0)}}, bench.run(200)));
    bench.escape(true);
    // SH is 00 13 A2 00: the 0x13 in the answer travels escaped.
    bench.send(at("SH", {}, 0x11)); // frame ID 0x11 is escaped on the way in
    EXPECT_TRUE(arrived_as({{1, soon, at_answer("SH", 0, {0x00, 0x13, 0xA2, 0x00}, 0x11)}},
                           bench.run(200)));
}

TEST(SimApiMode2, DropsAnUnescapedFrameThatNeedsEscaping) {
    Bench bench;
    bench.send(at("AP", {0x02}));
    bench.run(200);
    bench.send_raw(xbee_sim::encode_frame(at("SH", {}, 0x11))); // 0x11 sent bare
    EXPECT_TRUE(bench.run(500).empty());
}

TEST(SimApiMode2, DecodesAnEscapePairSplitAcrossWrites) {
    Bench bench;
    bench.send(at("AP", {0x02}));
    bench.run(200);
    bench.escape(true);
    const Bytes wire = xbee_sim::encode_frame(at("NI", {}, 0x7D), true);
    const std::size_t cut = 5; // between 0x7D and 0x5D of the frame ID
    ASSERT_EQ(0x7D, wire[cut - 1]);
    bench.send_raw({wire.begin(), wire.begin() + cut});
    bench.run(5);
    bench.send_raw({wire.begin() + cut, wire.end()});
    EXPECT_TRUE(arrived_as({{1, soon, at_answer("NI", 0, bytes_of("SIM-COORDINATOR"), 0x7D)}},
                           bench.run(200)));
}

TEST(SimApiMode2, ReturnsToMode1WithAp1) {
    Bench bench;
    bench.send(at("AP", {0x02}));
    bench.run(200);
    bench.escape(true);
    bench.send(at("AP", {0x01}, 2));
    EXPECT_TRUE(arrived_as({{1, soon, at_answer("AP", 0, {}, 2)}}, bench.run(200)));
    bench.escape(false);
    bench.send(at("SH", {}, 0x11));
    EXPECT_TRUE(arrived_as({{1, soon, at_answer("SH", 0, {0x00, 0x13, 0xA2, 0x00}, 0x11)}},
                           bench.run(200)));
}
