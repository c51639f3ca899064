// Deep discovery on the scripted adapter: what it asks the radio itself, how
// it reads a neighbour table that changes between pages, and that AO is put
// back as it was found.
#include "api_escape.h"
#include "capture.h"
#include "entry.h"
#include "frame_table.h"
#include "ftdi.h"
#include "hex.h"
#include "operator.h"
#include "program.h"
#include "scripted_adapter.h"
#include "virtual_clock.h"
#include "xbee_api.h"

#include <gtest/gtest.h>

#include <string>

#include <unistd.h>

namespace {

Bytes at_answer(std::uint8_t id, const char* command, const std::string& data) {
    return framed(joined({{0x88, id, static_cast<std::uint8_t>(command[0]),
                           static_cast<std::uint8_t>(command[1]), 0x00},
                          hex_bytes(data)}));
}

// A ZDO answer, after the transmit status of its request; from the radio
// itself (0x0013A20040A1C0D1, 0000) unless told.
Bytes zdo_answer(std::uint8_t frame, std::uint16_t cluster, const std::string& payload,
                 const std::string& from = "00 13 A2 00 40 A1 C0 D1 00 00") {
    const Bytes status = framed({0x8B, frame, 0x00, 0x00, 0x00, 0x00, 0x00});
    const Bytes head = joined({{0x91},
                               hex_bytes(from),
                               {0x00, 0x00, static_cast<std::uint8_t>(cluster >> 8),
                                static_cast<std::uint8_t>(cluster), 0x00, 0x00, 0x01}});
    return joined({status, framed(joined({head, hex_bytes(payload)}))});
}

// Neighbour entries: extended PAN, IEEE, NWK (little-endian), type byte,
// permit joining, depth, LQI. End devices all: nobody else is asked.
const std::string pan = "58 4E 7D 0B C3 A9 61 2F ";
const std::string end_a = pan + "01 00 00 00 00 A2 13 00 11 11 16 00 01 C8 ";
const std::string end_b = pan + "02 00 00 00 00 A2 13 00 22 22 12 00 01 64 ";
const std::string end_c = pan + "03 00 00 00 00 A2 13 00 33 33 36 00 02 50 ";
// An LQI of 0x7E: in API mode 1 a start delimiter inside the frame.
const std::string end_d = pan + "04 00 00 00 00 A2 13 00 44 44 16 00 01 7E ";

class DeepDiscovery : public testing::Test {
  protected:
    void SetUp() override {
        scripted::reset();
        virtual_clock_set(0);
        frame_id = 0;
        api_mode = 1;
    }

    // NT, an ND nobody answers, then the radio's own addresses, name and AO.
    void radio_itself(const std::string& ao) {
        scripted::reply(framed(hex_bytes("88 01 4E 54 00 20")));
        scripted::reply({});
        scripted::reply(at_answer(3, "SH", "00 13 A2 00"));
        scripted::reply(at_answer(4, "SL", "40 A1 C0 D1"));
        scripted::reply(at_answer(5, "MY", "00 00"));
        scripted::reply(at_answer(6, "NI", "43 4F 4F 52 44")); // COORD
        scripted::reply(at_answer(7, "AO", ao));
    }

    // The run opens the adapter and closes it again.
    std::string run(int& code) {
        OperatorOptions options{};
        options.discover = true;
        options.deep = true;
        EXPECT_TRUE(operator_start(options, 0, nullptr));
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        code = discovery_run("unused.cfg");
        std::fflush(stdout);
        err = testing::internal::GetCapturedStderr();
        return testing::internal::GetCapturedStdout();
    }

    std::string err;
};

TEST_F(DeepDiscovery, ReadsATableThatGrowsBetweenPagesOnceAndWhole) {
    radio_itself("00");
    scripted::reply(at_answer(8, "AO", ""));                                    // AO 1
    scripted::reply(zdo_answer(9, 0x8031, "01 00 03 00 02 " + end_a + end_b));  // 3 rows
    scripted::reply(zdo_answer(10, 0x8031, "02 00 04 02 02 " + end_c + end_d)); // now 4
    scripted::reply(zdo_answer(11, 0x8031, "03 00 04 00 02 " + end_a + end_b));
    scripted::reply(zdo_answer(12, 0x8031, "04 00 04 02 02 " + end_c + end_d));
    scripted::reply(zdo_answer(13, 0x8032, "05 00 01 00 01 33 33 00 11 11"));
    scripted::reply(at_answer(14, "AO", "")); // back to 0
    int code = -1;
    const std::string out = run(code);
    EXPECT_EQ(0, code) << err;
    EXPECT_EQ("no node answered the discovery\n"
              "\n"
              "not listed by ND\n"
              "64-bit            16-bit  NI                    device type  parent\n"
              "0013A20040A1C0D1  0000    COORD                 Coordinator  FFFE\n"
              "0013A20000000001  1111                          End device   0000\n"
              "0013A20000000002  2222                          End device   0000\n"
              "0013A20000000003  3333                          End device   FFFE\n"
              "0013A20000000004  4444                          End device   0000\n"
              "\n"
              "links\n"
              "from  NI                    to    NI                    relationship    LQI  back\n"
              "0000  COORD                 1111                        child           200     -\n"
              "0000  COORD                 2222                        child           100     -\n"
              "0000  COORD                 3333                        none             80     -\n"
              "0000  COORD                 4444                        child           126     -\n"
              "\n"
              "routes\n"
              "router  NI                    destination  next hop  status\n"
              "0000    COORD                 3333         1111      active\n",
              out);
    const auto& writes = scripted::writes();
    ASSERT_EQ(14u, writes.size());
    EXPECT_TRUE(same_bytes(framed(hex_bytes("08 08 41 4F 01")), writes[7]));
    // The second pass starts again at index 0.
    EXPECT_TRUE(same_bytes(
        framed(hex_bytes("11 0B 00 13 A2 00 40 A1 C0 D1 00 00 00 00 00 31 00 00 00 00 03 00")),
        writes[10]));
    EXPECT_TRUE(same_bytes(framed(hex_bytes("08 0E 41 4F 00")), writes[13]));
}

TEST_F(DeepDiscovery, LeavesAnExplicitAoAloneAndToldWhatDidNotAnswer) {
    radio_itself("01");
    scripted::reply(zdo_answer(8, 0x8031, "01 00 00 00 00"));
    // The routing table's question and its one retry go unanswered.
    int code = -1;
    const std::string out = run(code);
    EXPECT_EQ(0, code);
    EXPECT_NE(std::string::npos, out.find("\nlinks\n"));
    EXPECT_NE(std::string::npos,
              err.find("xbee-console: no answer from 0000 (COORD) with its routing table\n"))
        << err;
    const auto& writes = scripted::writes();
    ASSERT_EQ(10u, writes.size()); // NT ND SH SL MY NI AO, a table, the other twice
    for (const Bytes& w : writes) {
        EXPECT_FALSE(w.size() > 4 && w[3] == 0x08 && w[5] == 'A' && w[6] == 'O' && w[2] > 4)
            << "AO set";
    }
}

// A router in the radio's table that answers neither question about its
// neighbour table is not asked for its routing table.
TEST_F(DeepDiscovery, ARouterSilentForItsFirstTableIsNotAskedItsSecond) {
    const std::string router = pan + "05 00 00 00 00 A2 13 00 55 55 15 00 01 C8 ";
    radio_itself("01");
    scripted::reply(zdo_answer(8, 0x8031, "01 00 01 00 01 " + router));
    scripted::reply(zdo_answer(9, 0x8032, "02 00 00 00 00"));
    int code = -1;
    const std::string out = run(code);
    EXPECT_EQ(0, code) << err;
    EXPECT_NE(std::string::npos, err.find("no answer from 5555 () with its neighbour table\n"))
        << err;
    EXPECT_EQ(std::string::npos, err.find("no answer from 5555 () with its routing table")) << err;
    // NT ND SH SL MY NI AO, the radio's two tables, the router's first twice.
    const auto& writes = scripted::writes();
    ASSERT_EQ(11u, writes.size());
    for (std::size_t i = 9; i < 11; ++i) {
        EXPECT_EQ(0x31, writes[i][18]) << i; // Mgmt_Lqi_req
        EXPECT_EQ(0x55, writes[i][13]) << i;
    }
}

// A neighbour table that never ends (a page of one entry at a time, each
// 100 ms late, of 255) ends at the budget of a network ND listed nobody in:
// what was read by then is listed, and standard error says so.
TEST_F(DeepDiscovery, ATableThatNeverEndsStopsAtTheBudget) {
    radio_itself("01");
    const auto page = [](unsigned sequence, unsigned start) {
        char text[160];
        std::snprintf(text, sizeof text,
                      "%02X 00 FF %02X 01 %s%02X 00 00 00 00 A2 13 00 %02X 10 12 00 01 64",
                      sequence & 0xFF, start, pan.c_str(), start, start);
        return zdo_answer(static_cast<std::uint8_t>(sequence + 7), 0x8031, text);
    };
    scripted::reply(page(1, 0), 100);
    scripted::reply(page(2, 1), 100);
    scripted::reply(zdo_answer(10, 0x8032, "03 00 00 00 00"), 100); // beside the long table
    for (unsigned start = 2; start < 255; ++start) {
        scripted::reply(page(start + 2, start), 100);
    }
    int code = -1;
    const std::string out = run(code);
    EXPECT_EQ(0, code) << err;
    EXPECT_NE(std::string::npos,
              err.find("xbee-console: deep discovery ended at its budget of 15 s; 1 router not "
                       "read whole\n"))
        << err;
    // ND's 4.2 s, the budget, and the AO-less end.
    EXPECT_GE(virtual_clock_now(), 4200u + 15000u);
    EXPECT_LT(virtual_clock_now(), 4200u + 15000u + 500u);
    EXPECT_NE(std::string::npos, out.find("0013A20000000005  1005")) << out;
}

// At a terminal the table phase shows on standard error how far it is, on
// one line that goes at its end; standard output is as through a pipe.
TEST_F(DeepDiscovery, ShowsTheTablePhaseOnStandardErrorAtATerminal) {
    radio_itself("01");
    // The radio's neighbour table is answered late; its routing table never.
    scripted::reply(zdo_answer(8, 0x8031, "01 00 01 00 01 " + end_a), 2500);
    ErrorTerminal terminal;
    ASSERT_TRUE(error_terminal_begin(terminal));
    OperatorOptions options{};
    options.discover = true;
    options.deep = true;
    ASSERT_TRUE(operator_start(options, 0, nullptr));
    testing::internal::CaptureStdout();
    const int code = discovery_run("unused.cfg");
    std::fflush(stdout);
    const std::string out = testing::internal::GetCapturedStdout();
    const std::string shown = error_terminal_end(terminal);
    EXPECT_EQ(0, code);
    EXPECT_NE(std::string::npos, out.find("\nlinks\n"));
    const std::string line = "\rxbee-console: reading tables, ";
    // Asked while ND ran, the routing table is given up 3.3 s after ND's end.
    EXPECT_NE(std::string::npos, shown.find(line + "0 of 1 routers done, 12 s left at most\033[K"))
        << shown;
    EXPECT_NE(std::string::npos, shown.find(line + "0 of 1 routers done, 15 s left at most\033[K"))
        << shown;
    EXPECT_NE(std::string::npos, shown.find("\r\033[Kxbee-console: no answer from 0000 (COORD) "
                                            "with its routing table"))
        << shown;
}

// A Transmit Status saying the radio had no room (resource error) has the
// question asked again shortly, and not counted as a try.
TEST_F(DeepDiscovery, AQuestionTheRadioHadNoRoomForIsAskedAgain) {
    radio_itself("01");
    scripted::reply(framed(hex_bytes("8B 08 FF FD 00 2C 00")));
    scripted::reply(framed(hex_bytes("8B 09 FF FD 00 32 00")));
    scripted::reply(zdo_answer(10, 0x8031, "03 00 01 00 01 " + end_a));
    scripted::reply(zdo_answer(11, 0x8032, "04 00 00 00 00"));
    int code = -1;
    const std::string out = run(code);
    EXPECT_EQ(0, code) << err;
    EXPECT_EQ(std::string::npos, err.find("no answer")) << err;
    EXPECT_NE(std::string::npos, out.find("0000  COORD                 1111")) << out;
    const auto& writes = scripted::writes();
    ASSERT_EQ(11u, writes.size());
    for (std::size_t i = 7; i < 10; ++i) {
        EXPECT_EQ(0x31, writes[i][18]) << i; // the same question, three times
        EXPECT_EQ(0x00, writes[i][24]) << i; // from index 0
    }
}

// An adapter gone while AO is set: it cannot be put back, and the run says
// how to do it by hand.
TEST_F(DeepDiscovery, AnAdapterGoneWithAoSetSaysHowToPutItBack) {
    radio_itself("00");
    scripted::reply(at_answer(8, "AO", "")); // AO 1
    scripted::unplug(4300);                  // in the table phase
    int code = -1;
    run(code);
    EXPECT_EQ(1, code);
    EXPECT_NE(std::string::npos, err.find("xbee-console: the radio's AO is left at 1 (explicit "
                                          "output): put it back with the word '++ao00' at the "
                                          "console's prompt, or reset the radio\n"))
        << err;
}

// A router that lists itself among its neighbours: no link from it to
// itself, in the table or in the count (and so in the map, drawn from them).
TEST_F(DeepDiscovery, ARouterListingItselfIsNoLink) {
    const std::string itself = pan + "D1 C0 A1 40 00 A2 13 00 00 00 34 00 00 FF ";
    radio_itself("01");
    scripted::reply(zdo_answer(8, 0x8031, "01 00 02 00 02 " + itself + end_a));
    scripted::reply(zdo_answer(9, 0x8032, "02 00 00 00 00"));
    int code = -1;
    const std::string out = run(code);
    EXPECT_EQ(0, code) << err;
    const std::size_t links = out.find("\nlinks\n");
    ASSERT_NE(std::string::npos, links) << out;
    EXPECT_EQ("\nlinks\n"
              "from  NI                    to    NI                    relationship    LQI  back\n"
              "0000  COORD                 1111                        child           200     -\n"
              "\n",
              out.substr(links, out.find("routes", links) - links))
        << out;
    EXPECT_NE(std::string::npos, err.find(" 2 nodes, 1 links, 0 routes")) << err;
}

// A router ND lists early has its tables asked while ND still runs: its
// neighbour table, 2 s late, is in before ND's 4.2 s end, and the run ends
// there instead of 2 s after it.
TEST_F(DeepDiscovery, ARouterListedEarlyIsAskedBeforeNdEnds) {
    radio_itself("01");
    const std::string router = "00 13 A2 00 40 52 2B AA 7D 84";
    Bytes listed = hex_bytes("88 02 4E 44 00 7D 84 00 13 A2 00 40 52 2B AA");
    const std::string tail = "ECHO";
    listed.insert(listed.end(), tail.begin(), tail.end());
    const Bytes rest = hex_bytes("00 FF FE 01 00 C1 05 10 1E");
    listed.insert(listed.end(), rest.begin(), rest.end());
    scripted::arrive(500, framed(listed));
    scripted::reply(zdo_answer(8, 0x8031, "01 00 00 00 00"));
    scripted::reply(zdo_answer(9, 0x8032, "02 00 00 00 00"));
    scripted::reply(zdo_answer(10, 0x8031, "03 00 01 00 01 " + end_a, router), 2000);
    scripted::reply(zdo_answer(11, 0x8032, "04 00 00 00 00", router));
    int code = -1;
    const std::string out = run(code);
    EXPECT_EQ(0, code) << err;
    EXPECT_NE(std::string::npos, out.find("7D84  ECHO                  1111")) << out;
    EXPECT_LT(virtual_clock_now(), 4200u + 2000u);
    const auto& writes = scripted::writes();
    ASSERT_EQ(11u, writes.size());  // NT ND SH SL MY NI AO, two tables of each
    EXPECT_EQ(0x31, writes[9][18]); // Mgmt_Lqi_req
    EXPECT_EQ(0x2B, writes[9][11]); // to the router
}

// An ND answer that comes after ND's window, held up behind a table's answer
// still in flight, is listed by ND all the same: the node table waits for it
// until a question sent after the window is answered.
TEST_F(DeepDiscovery, AnNdAnswerLateBehindATableIsListed) {
    radio_itself("01");
    const std::string router = "00 13 A2 00 40 52 2B AA 7D 84";
    const std::string heard = pan + "AA 2B 52 40 00 A2 13 00 84 7D 15 00 01 C8 ";
    Bytes listed = hex_bytes("88 02 4E 44 00 7D 84 00 13 A2 00 40 52 2B AA");
    const std::string tail = "ECHO";
    listed.insert(listed.end(), tail.begin(), tail.end());
    const Bytes rest = hex_bytes("00 FF FE 01 00 C1 05 10 1E");
    listed.insert(listed.end(), rest.begin(), rest.end());
    scripted::arrive(4400, framed(listed)); // ND's window ends at 4200
    scripted::reply(zdo_answer(8, 0x8031, "01 00 01 00 01 " + heard), 2900);
    scripted::reply(zdo_answer(9, 0x8032, "02 00 00 00 00"), 2000); // in flight at 4200
    scripted::reply(zdo_answer(10, 0x8031, "03 00 00 00 00", router));
    scripted::reply(zdo_answer(11, 0x8032, "04 00 00 00 00", router));
    int code = -1;
    const std::string out = run(code);
    EXPECT_EQ(0, code) << err;
    const std::size_t unlisted = out.find("\nnot listed by ND\n");
    ASSERT_NE(std::string::npos, unlisted) << out;
    EXPECT_LT(out.find("0013A20040522BAA  7D84    ECHO"), unlisted) << out;
    EXPECT_EQ(std::string::npos, out.find("0013A20040522BAA", unlisted)) << out;
    EXPECT_EQ(std::string::npos, err.find("no answer")) << err;
}

} // namespace
