// The operator's options end to end: the terminal on the simulated network
// and the virtual clock, run as a person would run it.
#include "hex.h"
#include "live_run.h"
#include "program.h"

#include <gtest/gtest.h>

#include <regex>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

ProgramRun console(const std::vector<std::string>& arguments, const std::string& folder,
                   const std::string& input) {
    std::vector<std::string> command = {XBEE_SIM_VIRTUAL};
    command.insert(command.end(), arguments.begin(), arguments.end());
    return run_program(command, folder, input);
}

const std::string discovery_table =
    "64-bit            16-bit  NI                    device type  parent  signal\n"
    "0013A20040522BAA  7D84    ECHO-ROUTER           Router       FFFE    -\n"
    "0013A2004062F1E3  3E21    SENSOR-END            End device   0000    -\n";

TEST(OperatorSession, DiscoveryWritesAnAddressFileThatTheConsoleThenUses) {
    TempDir dir;
    const ProgramRun found =
        console({"--discover", "--write-config", "--config", "nodes.cfg"}, dir.path, "");
    EXPECT_EQ(0, found.exit_code) << found.err;
    EXPECT_EQ(discovery_table, found.out);
    EXPECT_EQ("0013A20040522BAA7D84\n0013A2004062F1E33E21\n", dir.read("nodes.cfg"));

    // The console's own reader takes the file: #2 is the echo router, which
    // answers a text from target #2.
    const ProgramRun session = console({"--config", "nodes.cfg"}, dir.path, "#2\nping\n+\n#\n");
    EXPECT_EQ(0, session.exit_code) << session.err;
    EXPECT_NE(std::string::npos, session.out.find("\nTarget #2: Device Adr: 0 13 A2 0 40 52 2B AA "
                                                  "Network Adr: 7D 84 "));
    EXPECT_NE(std::string::npos, session.out.find("\nTarget #3: Device Adr: 0 13 A2 0 40 62 F1 E3 "
                                                  "Network Adr: 3E 21 "));
    EXPECT_NE(std::string::npos,
              session.out.find("7E 0 10 90 0 13 A2 0 40 52 2B AA 7D 84 1 70 69 6E 67 A3 . crc ok"));
}

TEST(OperatorSession, DiscoveryWithoutAnAddressFileToWriteOnlyPrintsTheTable) {
    TempDir dir;
    const ProgramRun found = console({"--discover"}, dir.path, "");
    EXPECT_EQ(0, found.exit_code);
    EXPECT_EQ(discovery_table, found.out);
    EXPECT_EQ("", found.err);
    EXPECT_EQ("", dir.read("xbee_adr.cfg"));
}

TEST(OperatorSession, UsageErrorsEndTheRunBeforeTheAdapterIsOpened) {
    const struct {
        std::vector<std::string> arguments;
        std::string message; // a part of the one line on standard error
    } cases[] = {
        {{"--write-config"}, "--write-config needs --discover"},
        {{"--pick", "ECHO-ROUTER"}, "--pick needs --discover"},
        {{"--discover", "--pick", "A,B,C,D"}, "--pick takes one to three node identifiers"},
        {{"--baud", "9601"}, "--baud takes 1200, 2400"},
        {{"--baud", "115200x"}, "--baud takes 1200, 2400"},
        {{"--duration", "30"}, "--duration needs --monitor"},
        {{"--monitor", "--duration", "0"}, "--duration takes a whole number of seconds"},
        {{"--monitor", "--duration", "4000001"}, "--duration takes a whole number of seconds"},
        {{"--monitor", "--duration", "1.5"}, "--duration takes a whole number of seconds"},
        {{"--monitor", "--discover"}, "--monitor and --discover are runs of their own"},
        {{"--deep"}, "--deep needs --discover"},
        {{"--discover", "--map", "net.svg"}, "--map needs --deep"},
        {{"--discover", "--deep", "--map", "net.jpg"}, "--map takes a file name ending in .dot"},
        {{"--discover", "--deep", "--map", ".svg"}, "--map takes a file name ending in .dot"},
        {{"--discover", "--deep", "--map-links", "tree"}, "--map-links needs --map"},
        {{"--discover", "--deep", "--map", "n.svg", "--map-links", "trees"},
         "--map-links takes tree or all"},
        {{"--nodes", "251"}, "--nodes takes a number from 0 to 250"},
        {{"--nodes", "-1"}, "--nodes takes a number from 0 to 250"},
        {{"--seed", "7"}, "--seed needs --nodes"},
        {{"--nodes", "5", "--seed", "x"}, "--seed takes a whole number"},
        // One digit past the largest seed, which 64 bits would wrap to 3.
        {{"--nodes", "5", "--seed", "18446744073709551619"}, "--seed takes a whole number"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments[0] + " " + (c.arguments.size() > 1 ? c.arguments[1] : ""));
        TempDir dir;
        const ProgramRun run = console(c.arguments, dir.path, "#\n");
        EXPECT_EQ(2, run.exit_code);
        EXPECT_EQ("", run.out); // not even the COM port line
        EXPECT_NE(std::string::npos, run.err.find(c.message)) << run.err;
        EXPECT_EQ(1u, lines_of(run.err).size()) << run.err;
    }
}

// What the added lines of --decode leave when they are taken out: each run of
// lines that begin with "= " and the blank line that closes it.
std::string without_added_lines(const std::string& text) {
    std::string out;
    bool after_added = false;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t end = text.find('\n', at);
        const std::size_t next = end == std::string::npos ? text.size() : end + 1;
        const std::string line = text.substr(at, next - at);
        at = next;
        if (line.rfind("= ", 0) == 0) {
            after_added = true;
            continue;
        }
        if (after_added && line == "\n") {
            after_added = false;
            continue;
        }
        after_added = false;
        out += line;
    }
    return out;
}

TEST(OperatorSession, DecodedValuesOnlyAddLines) {
    TempDir dir;
    dir.write("xbee_adr.cfg", read_file(XBEE_SIM_ADDRESS_FILE));
    // The end device's sample, its supply voltage and the coordinator's serial number.
    const std::string input = "++sh\n#3\n##is\n##%v\n#\n";
    const ProgramRun plain = console({}, dir.path, input);
    const ProgramRun decoded = console({"--decode"}, dir.path, input);
    EXPECT_EQ(0, decoded.exit_code);
    EXPECT_NE(std::string::npos, decoded.out.find("= serial high : 0013A200\n"));
    EXPECT_NE(std::string::npos, decoded.out.find("= D2          : high\n"
                                                  "= D3          : low\n"
                                                  "= D4          : high\n"
                                                  "= AD1         : 644 mV\n\n"));
    EXPECT_NE(std::string::npos, decoded.out.find("= supply      : 3170 mV\n"));
    EXPECT_EQ(plain.out, without_added_lines(decoded.out));
    EXPECT_NE(plain.out, decoded.out);
}

// The log's lines: time, mark, text.
struct LogLine {
    char mark;
    std::string text;
};

std::vector<LogLine> read_log(const std::string& log, std::string& problem) {
    static const std::regex line(
        R"(^(\d{4})-(\d\d)-(\d\d)T(\d\d):(\d\d):(\d\d)\.(\d{3}) ([>~<=]) (.*)$)");
    std::vector<LogLine> lines;
    for (const std::string& text : lines_of(log)) {
        std::smatch m;
        if (!std::regex_match(text, m, line)) {
            problem = "not a log line: " + text;
            return lines;
        }
        lines.push_back({m[8].str()[0], m[9].str()});
    }
    return lines;
}

// Text as the log shows it: control bytes but the line end as \xNN, a
// backslash doubled.
std::string escaped(const std::string& text) {
    std::string out;
    for (unsigned char c : text) {
        if (c == '\\') {
            out += "\\\\";
        } else if (c == '\n' || (c >= 0x20 && c <= 0x7E)) {
            out += static_cast<char>(c);
        } else {
            char code[5];
            std::snprintf(code, sizeof code, "\\x%02X", c);
            out += code;
        }
    }
    return out;
}

TEST(OperatorSession, TheLogHoldsEveryLineShownAndEveryWordReadBetweenItsMarks) {
    TempDir dir;
    dir.write("xbee_adr.cfg", read_file(XBEE_SIM_ADDRESS_FILE));
    dir.write("session.log", "an earlier line\n");
    // As the console created it.
    chmod(dir.file("session.log").c_str(), 0600);
    const std::string input = "#2\nping  +\n++ni\n#\n";
    const ProgramRun run = console({"--log", "session.log"}, dir.path, input);
    EXPECT_EQ(0, run.exit_code) << run.err;

    const std::string log = dir.read("session.log");
    ASSERT_EQ(0u, log.rfind("an earlier line\n", 0)) << "the log is appended to";
    std::string problem;
    const std::vector<LogLine> lines = read_log(log.substr(16), problem);
    ASSERT_EQ("", problem);
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ('=', lines.front().mark);
    EXPECT_EQ("session starts: " XBEE_SIM_VIRTUAL " --log session.log", lines.front().text);
    EXPECT_EQ('=', lines.back().mark);
    EXPECT_EQ("session ends", lines.back().text);

    // Each screen clear is a mark of its own, never a byte in a line.
    std::string shown;
    std::vector<std::string> words;
    for (const LogLine& line : lines) {
        if (line.mark == '>') {
            shown += line.text + "\n";
        } else if (line.mark == '~') {
            shown += line.text;
        } else if (line.mark == '<') {
            words.push_back(line.text);
        } else if (line.mark == '=' && line.text == "clear") {
            shown += escaped("\f");
        }
        EXPECT_EQ(std::string::npos, line.text.find("\\x0C")) << line.text;
    }
    EXPECT_EQ(escaped(run.out), shown);
    EXPECT_EQ((std::vector<std::string>{"#2", "ping", "+", "++ni", "#"}), words);
    // Each prompt is logged as the program waits at it.
    const std::string prompt2 = "[ 0 13 A2 0 40 52 2B AA ] Target #2 -> ";
    int waits = 0;
    for (const LogLine& line : lines) {
        waits += line.mark == '~' && line.text == prompt2;
    }
    EXPECT_EQ(4, waits);
}

// The log is written a word at a time, not a line at a time: still, what a
// word showed is in the file by the time the next word is awaited.
TEST(OperatorSession, TheLogHoldsAWordsLinesWhileTheNextWordIsAwaited) {
    TempDir dir;
    dir.write("xbee_adr.cfg", read_file(XBEE_SIM_ADDRESS_FILE));
    LiveRun run({XBEE_SIM_VIRTUAL, "--log", "session.log"}, dir.path);
    ASSERT_TRUE(run.wait_for("Target #0 -> ")) << run.out();
    run.type("++ni\n");
    ASSERT_TRUE(run.wait_for("Target #0 -> ", 2)) << run.out();

    std::string log;
    const auto awaited = [&log] {
        std::string problem;
        const std::vector<LogLine> lines = read_log(log, problem);
        return problem.empty() && !lines.empty() && lines.back().mark == '~' &&
               lines.back().text.find("Target #0 -> ") != std::string::npos &&
               log.find(" < ++ni\n") != std::string::npos;
    };
    for (int tries = 0; tries < 500; ++tries) {
        log = dir.read("session.log");
        if (awaited()) {
            break;
        }
        usleep(10000);
    }
    EXPECT_TRUE(awaited()) << log;
    EXPECT_NE(std::string::npos, log.find(" > Frame Type 0x88 - AT Command Response\n")) << log;
    EXPECT_EQ(0, run.finish().exit_code);
}

TEST(OperatorSession, WithLinesTheLogHoldsEachLineAsOneWord) {
    TempDir dir;
    dir.write("xbee_adr.cfg", read_file(XBEE_SIM_ADDRESS_FILE));
    const ProgramRun run =
        console({"--lines", "--log", "session.log"}, dir.path, "#2\nhello  world\n#\n");
    EXPECT_EQ(0, run.exit_code) << run.err;
    std::string problem;
    std::vector<std::string> words;
    for (const LogLine& line : read_log(dir.read("session.log"), problem)) {
        if (line.mark == '<') {
            words.push_back(line.text);
        }
    }
    ASSERT_EQ("", problem);
    EXPECT_EQ((std::vector<std::string>{"#2", "hello  world", "#"}), words);
}

TEST(OperatorSession, ALogThatCannotBeOpenedEndsTheRunBeforeTheAdapter) {
    TempDir dir;
    const ProgramRun run = console({"--log", "missing/session.log"}, dir.path, "#\n");
    EXPECT_EQ(1, run.exit_code);
    EXPECT_EQ("", run.out);
    // Named as the program was started.
    EXPECT_EQ("xbee-console-sim-virtual: cannot open the session log 'missing/session.log': No "
              "such file or directory\n",
              run.err);
}

// The log may hold what only the operator should read: it is created 0600,
// and a name that is no regular file of the operator's is refused at once.
TEST(OperatorSession, TheLogIsPrivateAndNoOtherKindOfFileIsTaken) {
    const struct {
        const char* name;
        void (*plant)(const std::string& path);
        const char* reason; // nullptr: the log opens
    } cases[] = {
        {"new file", [](const std::string&) {}, nullptr},
        {"link", [](const std::string& p) { symlink("/etc/hostname", p.c_str()); },
         "a symbolic link"},
        {"FIFO without a reader", [](const std::string& p) { mkfifo(p.c_str(), 0600); }, "a FIFO"},
        {"folder", [](const std::string& p) { mkdir(p.c_str(), 0700); }, "a directory"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        dir.write("xbee_adr.cfg", read_file(XBEE_SIM_ADDRESS_FILE));
        c.plant(dir.file("session.log"));
        const mode_t mask = umask(022);
        const ProgramRun run = console({"--log", "session.log"}, dir.path, "#\n");
        umask(mask);
        if (c.reason == nullptr) {
            EXPECT_EQ(0, run.exit_code) << run.err;
            struct stat status {};
            ASSERT_EQ(0, stat(dir.file("session.log").c_str(), &status));
            EXPECT_EQ(0600u, status.st_mode & 07777);
            continue;
        }
        EXPECT_EQ(1, run.exit_code);
        EXPECT_EQ("", run.out);
        EXPECT_EQ(std::string("xbee-console-sim-virtual: cannot open the session log "
                              "'session.log': ") +
                      c.reason + "\n",
                  run.err);
    }
}

// A network key typed is not kept: the word, its echo and the frame's bytes
// of it show as ******** in the log; the screen shows what it always did.
TEST(OperatorSession, KeysTypedAreMaskedInTheLogAndBackslashesDoubled) {
    TempDir dir;
    dir.write("xbee_adr.cfg", read_file(XBEE_SIM_ADDRESS_FILE));
    const std::string input = "++ky5A5A0102\n#2\n##nk0C0D\nback\\slash\n#\n";
    const ProgramRun run = console({"--log", "session.log"}, dir.path, input);
    EXPECT_EQ(0, run.exit_code) << run.err;
    EXPECT_NE(std::string::npos, run.out.find("AT-Command: ATKY5A5A0102\n"));
    const std::string log = dir.read("session.log");
    for (const char* secret : {"5A5A0102", "5A 5A 1 2", "0C0D", "C D"}) {
        EXPECT_EQ(std::string::npos, log.find(secret)) << secret << " in\n" << log;
    }
    std::string problem;
    const std::vector<LogLine> lines = read_log(log, problem);
    ASSERT_EQ("", problem);
    std::vector<std::string> words;
    std::string shown;
    for (const LogLine& line : lines) {
        if (line.mark == '<') {
            words.push_back(line.text);
        } else {
            shown += line.text + "\n";
        }
    }
    EXPECT_EQ(
        (std::vector<std::string>{"++ky********", "#2", "##nk********", "back\\\\slash", "#"}),
        words);
    EXPECT_NE(std::string::npos, shown.find("AT-Command: ATKY********\n"));
    EXPECT_NE(std::string::npos, shown.find("\n7E 0 8 8 1 4B 59 ******** . crc ok\n")) << shown;
    EXPECT_NE(std::string::npos, shown.find("Remote AT-Command: ATNK********\n"));
    EXPECT_NE(std::string::npos, shown.find(" 2 4E 4B ******** . crc ok\n")) << shown;
    EXPECT_NE(std::string::npos, shown.find("ZigBee Transmit Request: back\\\\slash\n"));
}

TEST(OperatorSession, ALineSpeedTheRadioDoesNotUseGetsNoFrame) {
    TempDir dir;
    dir.write("xbee_adr.cfg", read_file(XBEE_SIM_ADDRESS_FILE));
    const ProgramRun run = console({"--baud", "115200"}, dir.path, "++sh\n#\n");
    EXPECT_EQ(0, run.exit_code);
    EXPECT_NE(std::string::npos, run.out.find("\n115200 Baud, 1 Stop-Bit, no Parity\n"));
    EXPECT_NE(std::string::npos, run.out.find("AT-Command: ATSH\n"));
    EXPECT_NE(std::string::npos, run.out.find(" -> Keine Antwort\n"));
    // Not even the radio's power-up frames.
    EXPECT_EQ(std::string::npos, run.out.find("Bytes in Buffer")) << run.out;
}

TEST(OperatorSession, BothEndsAtAnotherLineSpeedTalk) {
    TempDir dir;
    dir.write("xbee_adr.cfg", read_file(XBEE_SIM_ADDRESS_FILE));
    const ProgramRun run =
        console({"--baud", "115200", "--radio-baud", "115200"}, dir.path, "++sh\n#\n");
    EXPECT_EQ(0, run.exit_code);
    EXPECT_NE(std::string::npos, run.out.find("\n7E 0 9 88 1 53 48 0 0 13 A2 0 26 . crc ok\n"));
    EXPECT_NE(std::string::npos,
              run.out.find("12 Bytes in Buffer : 7E 0 2 8A 0 75 7E 0 2 8A 6 6F"));
}

TEST(OperatorSession, ApiModeTwoEndToEnd) {
    TempDir dir;
    dir.write("xbee_adr.cfg", read_file(XBEE_SIM_ADDRESS_FILE));
    // The echo router's addresses hold 0x13 and 0x7D, escaped both ways.
    const std::string input = "#2\nping\n+\n#\n";
    const ProgramRun plain = console({}, dir.path, input);
    const ProgramRun escaped = console({"--api", "2", "--radio-api", "2"}, dir.path, input);
    EXPECT_EQ(0, escaped.exit_code);
    // The request's dump and count are the wire's.
    EXPECT_NE(std::string::npos,
              escaped.out.find("\n7E 0 12 10 1 0 7D 33 A2 0 40 52 2B AA 7D 5D 84 0 0 70 69 6E 67 "
                               "23 . crc ok\ntx bytes: 18 Frame_ID: 1 \n"));
    EXPECT_NE(std::string::npos,
              escaped.out.find("\nreceived: 16  -> Frame complete !\n7E 0 10 90 0 7D 33 A2 0 40 "
                               "52 2B AA 7D 5D 84 1 70 69 6E 67 A3 . crc ok\n"));
    // The decoders show what they show in API mode 1.
    const std::string packet = "Frame Type 0x90 - ZigBee Receive Packet\n\n"
                               "Frame ID    : 90 \n"
                               "Source64bit : 0 13 A2 0 40 52 2B AA \n"
                               "Source16Bit : 7D 84 \n"
                               "Rx-Options  : 1 - Packet Acknowledged\n"
                               "Rx-Data     : 70 69 6E 67 \n";
    EXPECT_NE(std::string::npos, plain.out.find(packet));
    EXPECT_NE(std::string::npos, escaped.out.find(packet));
    EXPECT_NE(std::string::npos, escaped.out.find("Destination16bit : 7D 84 \n"));

    const ProgramRun found =
        console({"--discover", "--api", "2", "--radio-api", "2"}, dir.path, "");
    EXPECT_EQ(discovery_table, found.out);
}

TEST(OperatorSession, AnApiModeTheRadioDoesNotSpeakGetsNoValidFrame) {
    TempDir dir;
    dir.write("xbee_adr.cfg", read_file(XBEE_SIM_ADDRESS_FILE));
    const ProgramRun run = console({"--radio-api", "2"}, dir.path, "++sh\n#\n");
    EXPECT_EQ(0, run.exit_code);
    // The answer's 0x13 comes as 7D 33: the frame is a byte longer than its length says.
    EXPECT_NE(std::string::npos, run.out.find("\n7E 0 9 88 1 53 48 0 0 7D 33 A2 0 . crc error\n"))
        << run.out;
    EXPECT_EQ(std::string::npos, run.out.find("88 1 53 48 0 0 7D 33 A2 0 26 . crc ok"));
}

} // namespace
