// Discovery on the scripted adapter: the requests it sends, the table it
// prints from the answers, and the address file it writes.
#include "../json/json_records.h"
#include "api_escape.h"
#include "capture.h"
#include "discovery.h"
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

#include <cstdio>
#include <filesystem>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// How many names the folder holds.
std::size_t entries(const std::string& folder) {
    std::size_t n = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder)) {
        ++n;
    }
    return n;
}

// NT's query is frame 1, ND is frame 2.
const Bytes nt_query = hex_bytes("7E 00 04 08 01 4E 54 54");
const Bytes nd_query = hex_bytes("7E 00 04 08 02 4E 44 63");
const Bytes nt_answer = framed(hex_bytes("88 01 4E 54 00 20")); // 3.2 s

Bytes nd_answer(const std::string& my_and_address, const std::string& ni, const std::string& tail) {
    Bytes data = hex_bytes("88 02 4E 44 00 " + my_and_address);
    data.insert(data.end(), ni.begin(), ni.end());
    data.push_back(0);
    const Bytes rest = hex_bytes(tail);
    data.insert(data.end(), rest.begin(), rest.end());
    return framed(data);
}

const Bytes router =
    nd_answer("7D 84 00 13 A2 00 40 52 2B AA", "ECHO-ROUTER", "FF FE 01 00 C1 05 10 1E");
const Bytes end_device = nd_answer("3E 21 00 13 A2 00 40 62 F1 E3", "SENSOR-END",
                                   "00 00 02 00 C1 05 10 1E 00 03 00 00 30");
const Bytes third = nd_answer("12 34 00 13 A2 00 40 00 00 03", "THIRD", "FF FE 01 00 C1 05 10 1E");
const Bytes fourth =
    nd_answer("56 78 00 13 A2 00 40 00 00 04", "FOURTH", "FF FE 01 00 C1 05 10 1E");

const std::string header =
    "64-bit            16-bit  NI                    device type  parent  signal\n";
const std::string router_row =
    "0013A20040522BAA  7D84    ECHO-ROUTER           Router       FFFE    -\n";
const std::string end_device_row =
    "0013A2004062F1E3  3E21    SENSOR-END            End device   0000    -48 dBm\n";

// What the command line asks of a discovery run.
struct Asked {
    bool write_config;
    const char* pick;
    const char* config_path;
};

struct Outcome {
    int code;
    std::string out;
    std::string err;
};

class Discovery : public testing::Test {
  protected:
    void SetUp() override {
        scripted::reset();
        virtual_clock_set(0);
        frame_id = 0;
        api_mode = 1;
    }
    void TearDown() override { api_mode = 1; }

    // The run opens the adapter and closes it again.
    Outcome discover(Asked asked = {false, nullptr, nullptr}) {
        OperatorOptions options{};
        options.discover = true;
        options.write_config = asked.write_config;
        options.pick = asked.pick;
        EXPECT_TRUE(operator_start(options, 0, nullptr));
        Outcome o{};
        testing::internal::CaptureStderr();
        testing::internal::CaptureStdout();
        o.code = discovery_run(asked.config_path);
        std::fflush(stdout);
        o.out = testing::internal::GetCapturedStdout();
        o.err = testing::internal::GetCapturedStderr();
        return o;
    }

    // The radio answers NT, then these ND answers in 7-byte chunks 30 ticks apart.
    void answers(const Bytes& nd_answers) {
        scripted::reply(nt_answer);
        scripted::reply(nd_answers, 200, 7, 30);
    }

    TempDir dir;
};

TEST_F(Discovery, AsksNtThenNdAndTabulatesEveryNodeOnce) {
    // Noise, a corrupt frame and a repeated answer among the good ones.
    Bytes corrupt = third;
    corrupt[10] ^= 0x01;
    answers(joined({hex_bytes("00 13"), router, corrupt, end_device, router}));
    const Outcome o = discover();
    EXPECT_EQ(0, o.code);
    EXPECT_EQ(header + router_row + end_device_row, o.out);
    EXPECT_EQ("xbee-console: 1 discovery answer failed its checksum and is not listed (check the "
              "API mode)\n",
              o.err);
    ASSERT_EQ(2u, scripted::writes().size());
    EXPECT_TRUE(same_bytes(nt_query, scripted::writes()[0]));
    EXPECT_TRUE(same_bytes(nd_query, scripted::writes()[1]));
    EXPECT_EQ(9600u, scripted::line().baud);
    EXPECT_EQ(8, scripted::line().word_length);
}

// An identifier longer on the screen than its column (each ESC shows as four
// characters) widens the column, so the columns after it stay aligned.
TEST_F(Discovery, AWideIdentifierKeepsTheColumnsAligned) {
    const Bytes wide =
        nd_answer("12 34 00 13 A2 00 40 00 00 03", "\x1B\x1B\x1B\x1B\x1B\x1B\x1B\x1B\\WIDE",
                  "FF FE 01 00 C1 05 10 1E");
    answers(joined({router, wide, end_device}));
    const Outcome o = discover();
    EXPECT_EQ(0, o.code) << o.err;
    const std::vector<std::string> lines = lines_of(o.out);
    ASSERT_EQ(4u, lines.size()) << o.out;
    EXPECT_NE(std::string::npos,
              lines[2].find("\\x1B\\x1B\\x1B\\x1B\\x1B\\x1B\\x1B\\x1B\\\\WIDE  "))
        << o.out;
    const std::size_t column = lines[0].find("device type");
    for (std::size_t i = 1; i < lines.size(); ++i) {
        const std::size_t type = lines[i].find(i == 3 ? "End device" : "Router");
        EXPECT_EQ(column, type) << o.out;
    }
}

// At a terminal the wait for the answers counts down on standard error with
// the nodes found so far, and its line goes again at the end; standard
// output holds the table alone, as through a pipe.
// --json: the nodes as one document in place of the table; an NI with
// quotes, control bytes and bytes that are not UTF-8 stays valid JSON.
TEST_F(Discovery, JsonDocumentHoldsEveryNodeWithItsNiEscaped) {
    const Bytes hostile = nd_answer("12 34 00 13 A2 00 40 00 00 03", "\"\\\x1B[2J\xFF\x01",
                                    "FF FE 01 00 C1 05 10 1E");
    answers(joined({router, end_device, hostile}));
    OperatorOptions options{};
    options.discover = true;
    options.json = true;
    // The run sets standard output apart: what the capture holds is the
    // document alone; the descriptor is put back after.
    testing::internal::CaptureStdout();
    const int captured_out = dup(STDOUT_FILENO);
    ASSERT_TRUE(operator_start(options, 0, nullptr));
    testing::internal::CaptureStderr();
    const int code = discovery_run(nullptr);
    std::fflush(json_output());
    std::printf("screen text, not to be seen\n");
    std::fflush(stdout);
    dup2(captured_out, STDOUT_FILENO);
    close(captured_out);
    const std::string err = testing::internal::GetCapturedStderr();
    const std::string out = testing::internal::GetCapturedStdout();
    OperatorOptions plain{};
    plain.discover = true;
    ASSERT_TRUE(operator_start(plain, 0, nullptr));
    EXPECT_EQ(nullptr, json_output());

    EXPECT_EQ(0, code) << err;
    const JsonRecords r = read_json(out, "xbee-console-discovery-1.schema.json", "document");
    ASSERT_EQ(0, r.exit_code) << r.problem << out;
    ASSERT_EQ(4u, r.records.size()) << out; // the document, then its three nodes
    EXPECT_EQ("", json_value(r.records[0], "links"));
    EXPECT_EQ("\"ECHO-ROUTER\"", json_value(r.records[1], "ni"));
    EXPECT_EQ("\"router\"", json_value(r.records[1], "role"));
    EXPECT_EQ("null", json_value(r.records[1], "parent16"));
    EXPECT_EQ("49413", json_value(r.records[1], "profile"));
    EXPECT_EQ("4126", json_value(r.records[1], "manufacturer"));
    EXPECT_EQ("\"0013A2004062F1E3\"", json_value(r.records[2], "address64"));
    EXPECT_EQ("\"3E21\"", json_value(r.records[2], "address16"));
    EXPECT_EQ("\"0000\"", json_value(r.records[2], "parent16"));
    EXPECT_EQ("-48", json_value(r.records[2], "rssi"));
    EXPECT_EQ("\"\\\"\\\\\\u001b[2J\\u00ff\\u0001\"", json_value(r.records[3], "ni"));
}

TEST_F(Discovery, CountsDownOnStandardErrorAtATerminal) {
    answers(joined({router, end_device}));
    ErrorTerminal terminal;
    ASSERT_TRUE(error_terminal_begin(terminal));
    OperatorOptions options{};
    options.discover = true;
    ASSERT_TRUE(operator_start(options, 0, nullptr));
    testing::internal::CaptureStdout();
    const int code = discovery_run("xbee_adr.cfg");
    std::fflush(stdout);
    const std::string out = testing::internal::GetCapturedStdout();
    const std::string shown = error_terminal_end(terminal);

    EXPECT_EQ(0, code);
    EXPECT_EQ(header + router_row + end_device_row, out);
    // NT 0x20 and the guard: 4.2 s.
    const std::string line = "\rxbee-console: discovering, ";
    EXPECT_EQ(0u, shown.find(line + "5 s left, 0 nodes found\033[K")) << shown;
    for (const char* step :
         {"4 s left, 0 nodes found", "1 node found", "2 nodes found", "1 s left, 2 nodes found"}) {
        EXPECT_NE(std::string::npos, shown.find(step)) << step << " in " << shown;
    }
    EXPECT_EQ(shown.size() - 4, shown.rfind("\r\033[K")) << shown;
}

Bytes wire(const Bytes& frame) {
    Bytes out(2 * frame.size());
    out.resize(escape_frame(frame.data(), frame.size(), out.data(), out.size()));
    return out;
}

TEST_F(Discovery, SpeaksApiModeTwoWithAnEscapeSplitBetweenReads) {
    api_mode = 2;
    // The router's 0x13 is escaped; the first chunk ends on the escape mark.
    const Bytes answers = joined({wire(router), wire(end_device)});
    std::uint32_t mark = 0;
    while (answers[mark] != escape_mark) {
        ++mark;
    }
    scripted::reply(wire(nt_answer));
    scripted::reply(answers, 200, mark + 1, 30);
    const Outcome o = discover();
    EXPECT_EQ(0, o.code);
    EXPECT_EQ(header + router_row + end_device_row, o.out);
    // A request with a byte to escape: frame ID 0x11 for NT.
    frame_id = 0x10;
    scripted::reset();
    scripted::reply(wire(framed(hex_bytes("88 11 4E 54 00 20"))));
    discover();
    ASSERT_FALSE(scripted::writes().empty());
    EXPECT_TRUE(same_bytes(hex_bytes("7E 00 04 08 7D 31 4E 54 44"), scripted::writes()[0]));
}

// What was dropped for its checksum is told on standard error; the exit code
// stays 0, as the table is what did arrive.
TEST_F(Discovery, TellsHowManyAnswersFailedTheirChecksum) {
    Bytes status = framed(hex_bytes("8A 06"));
    status.back() ^= 0x01;
    struct Case {
        const char* name;
        Bytes line;
        std::string out;
        std::string err;
    };
    const Case cases[] = {
        // A radio in API mode 2: both answers carry an escaped 0x13.
        {"EscapedAnswersReadInModeOne", joined({wire(router), wire(end_device)}),
         "no node answered the discovery\n",
         "xbee-console: 2 discovery answers failed their checksum and are not listed (check the "
         "API mode)\n"},
        {"ACorruptFrameThatIsNoAnswer", joined({router, status}), header + router_row, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        scripted::reset();
        frame_id = 0;
        answers(c.line);
        const Outcome o = discover();
        EXPECT_EQ(0, o.code);
        EXPECT_EQ(c.out, o.out);
        EXPECT_EQ(c.err, o.err);
    }
}

TEST_F(Discovery, ADelimiterByteInsideAnAnswerIsDataInModeOne) {
    // 16-bit address 7E00: the bytes of a start delimiter and a length's high byte.
    const Bytes odd = nd_answer("7E 00 00 13 A2 00 40 00 7E 00", "ODD", "FF FE 01 00 C1 05 10 1E");
    answers(joined({odd, router}));
    const Outcome o = discover();
    EXPECT_EQ(header + "0013A20040007E00  7E00    ODD                   Router       FFFE    -\n" +
                  router_row,
              o.out);
    EXPECT_EQ("", o.err);
}

TEST_F(Discovery, WaitsNtAndAGuardSecondForTheAnswers) {
    // An answer late in NT's window is still taken.
    scripted::reply(nt_answer);
    scripted::reply(router, 3100);
    const Outcome o = discover();
    EXPECT_EQ(header + router_row, o.out);
    // NT is 3.2 s; the discovery ends one second after it.
    EXPECT_GE(virtual_clock_now(), 4200u);
    EXPECT_LT(virtual_clock_now(), 4400u);
}

// NT out of the radio's documented range 0x20 to 0xFF is kept to it, and
// said so; the wait ends with it.
TEST_F(Discovery, KeepsNtToItsRangeAndSaysSo) {
    struct Case {
        const char* nt;
        std::uint32_t wait_ms;
        const char* note;
    };
    const Case cases[] = {
        {"FF FF", 26500,
         "xbee-console: the radio's NT of 0xFFFF is outside its range 0x20 to 0xFF: the answers "
         "are awaited as for 0xFF (25.5 s)\n"},
        {"05", 4200,
         "xbee-console: the radio's NT of 0x5 is outside its range 0x20 to 0xFF: the answers are "
         "awaited as for 0x20 (3.2 s)\n"},
        {"FF", 26500, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.nt);
        scripted::reset();
        frame_id = 0;
        virtual_clock_set(0);
        scripted::reply(framed(hex_bytes(std::string("88 01 4E 54 00 ") + c.nt)));
        const Outcome o = discover();
        EXPECT_EQ(0, o.code);
        EXPECT_EQ(c.note, o.err);
        EXPECT_GE(virtual_clock_now(), c.wait_ms);
        EXPECT_LT(virtual_clock_now(), c.wait_ms + 200);
    }
}

// What the write would refuse is refused before the discovery: nothing is
// written to the adapter.
TEST_F(Discovery, AnAddressFileThatWouldBeRefusedIsRefusedFirst) {
    TempDir outside;
    outside.write("shared.cfg", "0013A20040DEAD01FFFE\n");
    const std::string link = dir.file("link.cfg");
    std::filesystem::create_symlink(outside.file("shared.cfg"), link);
    const std::string fifo = dir.file("fifo.cfg");
    ASSERT_EQ(0, mkfifo(fifo.c_str(), 0600));
    const struct {
        std::string path;
        const char* kind;
    } cases[] = {{link, "a symbolic link"}, {fifo, "a FIFO"}, {"/dev/null", "a device"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        scripted::reset();
        answers(router);
        const Outcome o = discover({true, nullptr, c.path.c_str()});
        EXPECT_EQ(1, o.code);
        EXPECT_EQ("xbee-console: cannot write '" + c.path + "': " + c.path + " is " + c.kind + "\n",
                  o.err);
        EXPECT_TRUE(scripted::writes().empty());
        EXPECT_EQ(0u, virtual_clock_now());
    }
    EXPECT_EQ("0013A20040DEAD01FFFE\n", outside.read("shared.cfg"));
}

TEST_F(Discovery, SaysSoWhenNobodyAnswers) {
    scripted::reply(nt_answer);
    const Outcome o = discover();
    EXPECT_EQ(0, o.code);
    EXPECT_EQ("no node answered the discovery\n", o.out);
}

TEST_F(Discovery, ASilentRadioIsAnErrorOnStandardError) {
    const Outcome o = discover();
    EXPECT_EQ(1, o.code);
    EXPECT_EQ("", o.out);
    EXPECT_EQ("xbee-console: the radio does not answer (check its line speed and API mode)\n",
              o.err);
    EXPECT_EQ(1u, scripted::writes().size()); // no ND sent
}

TEST_F(Discovery, AFailingAdapterEndsItWithExitCodeOne) {
    scripted::fail(scripted::Call::Write, FT_IO_ERROR, 2);
    answers(router);
    const Outcome o = discover();
    EXPECT_EQ(1, o.code);
    EXPECT_EQ("xbee-console: FT_Write failed with D2XX status 4\n", o.err);
}

TEST_F(Discovery, WritesTheFirstThreeNodesAndKeepsThePreviousFile) {
    const std::string path = dir.file("xbee_adr.cfg");
    dir.write("xbee_adr.cfg", "old contents\n");
    answers(joined({router, end_device, third, fourth}));
    const Outcome o = discover({true, nullptr, path.c_str()});
    EXPECT_EQ(0, o.code);
    EXPECT_EQ("xbee-console: wrote 3 targets to '" + path + "'\n", o.err);
    EXPECT_EQ("0013A20040522BAA7D84\n"
              "0013A2004062F1E33E21\n"
              "0013A200400000031234\n"
              "\n"
              "Written by xbee-console --discover --write-config, read as #2 to #4:\n"
              "  #2  ECHO-ROUTER\n"
              "  #3  SENSOR-END\n"
              "  #4  THIRD\n",
              dir.read("xbee_adr.cfg"));
    EXPECT_EQ("old contents\n", dir.read("xbee_adr.cfg~"));
    EXPECT_EQ(2u, entries(dir.path)) << "no temporary file";
}

TEST_F(Discovery, WritesThePickedNodesInTheirOrder) {
    const std::string path = dir.file("targets.cfg");
    answers(joined({router, end_device, third, fourth}));
    const Outcome o = discover({true, "FOURTH,ECHO-ROUTER", path.c_str()});
    EXPECT_EQ(0, o.code);
    // Fewer than three records: nothing follows them that the reader would take for digits.
    EXPECT_EQ("0013A200400000045678\n"
              "0013A20040522BAA7D84\n",
              dir.read("targets.cfg"));
}

TEST_F(Discovery, FailuresLeaveTheOldFileUntouched) {
    const struct {
        const char* name;
        const char* pick;
        const char* blocker; // made a non-empty folder before the run
        const char* message;
    } cases[] = {
        {"picked name that did not answer", "ECHO-ROUTER,NOBODY", nullptr,
         "xbee-console: no node named 'NOBODY' answered the discovery\n"},
        {"folder at the backup's name", nullptr, "xbee_adr.cfg~/x",
         "xbee-console: cannot write '@': @~ is a directory\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir here;
        const std::string path = here.file("xbee_adr.cfg");
        here.write("xbee_adr.cfg", "0013A20040DEAD01FFFE\n");
        if (c.blocker != nullptr) {
            const std::string blocker = c.blocker;
            ASSERT_EQ(0, mkdir(here.file(blocker.substr(0, blocker.find('/'))).c_str(), 0755));
            here.write(blocker, "");
        }
        scripted::reset();
        frame_id = 0;
        answers(joined({router, end_device}));
        const Outcome o = discover({true, c.pick, path.c_str()});
        std::string message = c.message;
        for (auto at = message.find('@'); at != std::string::npos; at = message.find('@', at)) {
            message.replace(at, 1, path);
        }
        EXPECT_EQ(1, o.code);
        EXPECT_EQ(message, o.err);
        EXPECT_EQ("0013A20040DEAD01FFFE\n", here.read("xbee_adr.cfg"));
        EXPECT_EQ(c.blocker == nullptr ? 1u : 2u, entries(here.path)) << "no temporary file";
    }
}

// A link planted at the address file's name would have the write land on its
// target, or replace the link by a file and leave a shared target stale.
TEST_F(Discovery, ALinkAtTheAddressFileIsRefusedAndItsTargetKept) {
    TempDir outside;
    outside.write("shared.cfg", "0013A20040DEAD01FFFE\n");
    const std::string path = dir.file("xbee_adr.cfg");
    std::filesystem::create_symlink(outside.file("shared.cfg"), path);
    answers(router);
    const Outcome o = discover({true, nullptr, path.c_str()});
    EXPECT_EQ(1, o.code);
    EXPECT_EQ("xbee-console: cannot write '" + path + "': " + path + " is a symbolic link\n",
              o.err);
    EXPECT_EQ("0013A20040DEAD01FFFE\n", outside.read("shared.cfg"));
    EXPECT_TRUE(std::filesystem::is_symlink(path));
    EXPECT_EQ(1u, entries(dir.path));
}

TEST_F(Discovery, AFileInAMissingFolderIsNotWritten) {
    const std::string path = dir.file("missing/xbee_adr.cfg");
    answers(router);
    const Outcome o = discover({true, nullptr, path.c_str()});
    EXPECT_EQ(1, o.code);
    EXPECT_EQ("xbee-console: cannot write '" + path +
                  "': cannot create a temporary file beside it: No such file or directory\n",
              o.err);
}

TEST_F(Discovery, NothingIsWrittenWhenNobodyAnswers) {
    const std::string path = dir.file("xbee_adr.cfg");
    scripted::reply(nt_answer);
    const Outcome o = discover({true, nullptr, path.c_str()});
    EXPECT_EQ(1, o.code);
    EXPECT_EQ("xbee-console: '" + path + "' not written: no node answered\n", o.err);
    struct stat info {};
    EXPECT_NE(0, stat(path.c_str(), &info));
}

TEST(PickList, OneToThreeNamesOfAnIdentifiersLength) {
    const struct {
        const char* pick;
        bool valid;
    } cases[] = {
        {"A", true},
        {"A,B,C", true},
        {"ECHO-ROUTER,SENSOR-END", true},
        {"", false},
        {"A,,B", false},
        {"A,B,C,D", false},
        {"A,", false},
        {",A", false},
        {"ABCDEFGHIJKLMNOPQRST", true},
        {"ABCDEFGHIJKLMNOPQRSTU", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pick);
        EXPECT_EQ(c.valid, valid_pick(c.pick));
    }
}

} // namespace
