// The live console: frames shown as they arrive, at a terminal above the
// prompt while a word is typed, and between piped words; Ctrl-C that gives up
// a wait; --no-clear.
#include "live_run.h"
#include "program.h"
#include "terminal.h"

#include <gtest/gtest.h>

#include <csignal>

#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

const std::string prompt3 = "[ 0 13 A2 0 40 62 F1 E3 ] Target #3 -> ";
const std::string prompt4 = "Target #4 -> ";
const std::string sample_type = "Frame Type 0x92";
const std::string ctrl_c = "\003";

std::size_t count_of(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++n;
    }
    return n;
}

struct Folders {
    Folders() { folder.write("xbee_adr.cfg", read_file(XBEE_SIM_ADDRESS_FILE)); }
    TempDir folder;
    TempDir home;
};

// IO samples from the sensor every 200 ms, on the real-time simulator.
void start_samples(Terminal& terminal) {
    ASSERT_TRUE(terminal.wait_for("Target #0 -> ", 2)) << terminal.screen();
    terminal.type("#3\r");
    ASSERT_TRUE(terminal.wait_for(prompt3, 2)) << terminal.screen();
    terminal.type("##IRC8\r");
    ASSERT_TRUE(terminal.wait_for(sample_type, 2)) << terminal.screen();
}

TEST(LiveTerminal, ArrivalsWhileAWordIsHalfTypedKeepItsTextAndCursor) {
    Folders f;
    Terminal terminal(f.folder.path, f.home.path, {"--live"}, XBEE_SIM_REAL);
    start_samples(terminal);
    // "hel", the cursor back over the l; samples arrive meanwhile.
    terminal.type("hel\033[D");
    const std::size_t had = count_of(terminal.screen(), sample_type);
    ASSERT_TRUE(terminal.wait_for(sample_type, static_cast<int>(had) + 3)) << terminal.screen();
    // Each arrival takes the prompt away and draws it again under itself,
    // with what was typed. Samples keep coming: the screen is read on until
    // a redraw follows the last of them.
    const std::string redrawn = prompt3 + "hel";
    for (int i = 0; i < 20; ++i) {
        const std::string& screen = terminal.screen();
        if (screen.rfind(redrawn) != std::string::npos &&
            screen.rfind(redrawn) > screen.rfind(sample_type)) {
            break;
        }
        terminal.wait_for(redrawn, static_cast<int>(count_of(screen, redrawn)) + 1);
    }
    const std::string& screen = terminal.screen();
    ASSERT_NE(std::string::npos, screen.rfind(redrawn)) << screen;
    EXPECT_GT(screen.rfind(redrawn), screen.rfind(sample_type)) << screen;
    EXPECT_NE(std::string::npos, screen.find("\r\033[J\r\n", screen.find("hel"))) << screen;
    // Typed where the cursor was: between e and l.
    terminal.type("X\r");
    ASSERT_TRUE(terminal.wait_for("ZigBee Transmit Request: heXl")) << terminal.screen();
    terminal.type("##IR0\r");
    ASSERT_TRUE(terminal.wait_for("command     : IR", 2)) << terminal.screen();
    // Ctrl-D at an empty prompt ends the input, as without --live; typed
    // once the editor reads again, however late a loaded machine gets there.
    ASSERT_TRUE(terminal.wait_until_editing()) << terminal.screen();
    terminal.type("\004");
    EXPECT_EQ(0, terminal.finish()) << terminal.screen();
}

// Target #4 is a node nobody answers for at once: its wait lasts.
void start_a_wait(Terminal& terminal) {
    ASSERT_TRUE(terminal.wait_for("Target #0 -> ", 2)) << terminal.screen();
    terminal.type("#4\r");
    ASSERT_TRUE(terminal.wait_for(prompt4, 2)) << terminal.screen();
    terminal.type("##SL\r");
    ASSERT_TRUE(terminal.wait_for("Frame_ID: 1 ")) << terminal.screen();
}

TEST(LiveTerminal, CtrlCCancelsTheWaitAndASecondWithinASecondEndsTheRun) {
    Folders f;
    Terminal terminal(f.folder.path, f.home.path, {"--live"}, XBEE_SIM_REAL);
    start_a_wait(terminal);
    terminal.type(ctrl_c);
    ASSERT_TRUE(terminal.wait_for(" -> cancelled\r\n")) << terminal.screen();
    ASSERT_TRUE(terminal.wait_for(prompt4, 4)) << terminal.screen();
    // Text typed does not save the run from a second Ctrl-C this soon.
    terminal.type("ab");
    terminal.type(ctrl_c);
    EXPECT_EQ(130, terminal.finish()) << terminal.screen();
    EXPECT_NE(std::string::npos, terminal.screen().find("ended by signal 2"));
    EXPECT_EQ(std::string::npos, terminal.screen().find(" -> Keine Antwort"));
}

TEST(LiveTerminal, CtrlCDropsTheTypedTextAndAtAnEmptyPromptEndsTheRun) {
    Folders f;
    Terminal terminal(f.folder.path, f.home.path, {"--live"}, XBEE_SIM_REAL);
    start_a_wait(terminal);
    terminal.type(ctrl_c);
    ASSERT_TRUE(terminal.wait_for(" -> cancelled\r\n")) << terminal.screen();
    // The answer that comes late is still shown, once, above the prompt.
    ASSERT_TRUE(terminal.wait_for("Frame Type 0x97")) << terminal.screen();
    terminal.type("ab");
    ASSERT_TRUE(terminal.wait_for(prompt4 + "ab")) << terminal.screen();
    poll(nullptr, 0, 1100);
    terminal.type(ctrl_c);
    ASSERT_TRUE(terminal.wait_for("ab^C\r\n")) << terminal.screen();
    terminal.type("#0\r");
    ASSERT_TRUE(terminal.wait_for("New Target : 0")) << terminal.screen();
    EXPECT_EQ(1u, count_of(terminal.screen(), "Frame Type 0x97"));
    poll(nullptr, 0, 1100);
    terminal.type(ctrl_c);
    EXPECT_EQ(130, terminal.finish()) << terminal.screen();
}

TEST(LiveTerminal, OnlyWithoutNoClearOrLiveIsTheScreenClearedBeforeAWord) {
    const struct {
        std::vector<std::string> arguments;
        bool clears;
    } cases[] = {{{}, true}, {{"--no-clear"}, false}, {{"--live"}, false}};
    const std::string clear = "\033[H\033[2J";
    for (const auto& c : cases) {
        Folders f;
        Terminal terminal(f.folder.path, f.home.path, c.arguments);
        ASSERT_TRUE(terminal.wait_for("Target #0 -> ", 2)) << terminal.screen();
        terminal.type("#2\r");
        ASSERT_TRUE(terminal.wait_for("New Target : 2")) << terminal.screen();
        terminal.type("#\r");
        EXPECT_EQ(0, terminal.finish());
        const std::string& screen = terminal.screen();
        EXPECT_EQ(c.clears, screen.find(clear) != std::string::npos) << screen;
        // After the typed line, the clear or a blank line.
        EXPECT_NE(std::string::npos, screen.find(c.clears ? "#2\r\n" + clear : "#2\r\n\r\n"))
            << screen;
    }
}

// Lines that show bytes undecoded: the drain, a piece that is no frame, a
// frame cut short.
const std::vector<std::string> raw_marks = {"Bytes in Buffer", ". not a frame", ". crc not checked",
                                            "not yet programmed"};

TEST(LivePiped, EveryFrameOfOverlappingTrafficIsDecodedOnceInArrivalOrder) {
    Folders f;
    // Samples every 200 ms, a node identification (CB1), echoes of texts.
    const std::string words = "#3\n##IRC8\n+\n+\n#2\nping\n##CB1\nhello\n+\n+\n#3\n##IR0\n+\n#\n";
    const ProgramRun run =
        run_program({XBEE_SIM_VIRTUAL, "--live", "--decode"}, f.folder.path, words);
    ASSERT_EQ(0, run.exit_code) << run.err;
    for (const std::string& mark : raw_marks) {
        EXPECT_EQ(std::string::npos, run.out.find(mark)) << mark << "\n" << run.out;
    }
    // Every frame received is one dump line with its verdict, and one
    // decoder's printout; the frames sent are the dump lines before "tx bytes".
    const std::size_t dumps = count_of(run.out, " . crc ok\n");
    const std::size_t sent = count_of(run.out, " . crc ok\ntx bytes: ");
    EXPECT_EQ(dumps - sent, count_of(run.out, "\nFrame Type 0x")) << run.out;
    EXPECT_EQ(1u, count_of(run.out, "Frame Type 0x95"));
    EXPECT_EQ(2u, count_of(run.out, "Frame Type 0x90"));
    EXPECT_GE(count_of(run.out, sample_type), 4u);
    // Each answer once, in the order of the requests' frame IDs.
    const std::regex answer("\nFrame Type 0x(8B|97|88) [^]*?\nFrame ID +: ([0-9A-F]+) \n");
    std::vector<unsigned> ids;
    for (auto it = std::sregex_iterator(run.out.begin(), run.out.end(), answer);
         it != std::sregex_iterator(); ++it) {
        ids.push_back(static_cast<unsigned>(std::stoul((*it)[2], nullptr, 16)));
    }
    std::vector<unsigned> expected;
    for (unsigned id = 1; id <= 5; ++id) {
        expected.push_back(id);
    }
    EXPECT_EQ(expected, ids) << run.out;
}

} // namespace

namespace {

TEST(Timestamps, EveryCountLineStartsWithTheLocalTimeInEveryMode) {
    const struct {
        std::vector<std::string> arguments;
        const char* words;
    } cases[] = {
        // The power-up frames are drained by #2, the echo fetched by +.
        {{"--timestamps"}, "#2\nping\n+\n#\n"},
        {{"--timestamps", "--live"}, "#2\nping\n+\n#\n"},
        {{"--timestamps", "--monitor", "--duration", "1"}, ""},
    };
    const std::regex stamped("^(.*-> \f?)?[0-2][0-9]:[0-5][0-9]:[0-5][0-9]\\.[0-9]{3} "
                             "(received: |[0-9]+ Bytes in Buffer : )");
    for (const auto& c : cases) {
        Folders f;
        std::vector<std::string> command = {XBEE_SIM_VIRTUAL};
        command.insert(command.end(), c.arguments.begin(), c.arguments.end());
        const ProgramRun run = run_program(command, f.folder.path, c.words);
        ASSERT_EQ(0, run.exit_code) << run.err;
        std::istringstream lines(run.out);
        std::size_t counted = 0;
        for (std::string line; std::getline(lines, line);) {
            if (line.find("received: ") != std::string::npos ||
                line.find("Bytes in Buffer") != std::string::npos) {
                EXPECT_TRUE(std::regex_search(line, stamped)) << line;
                ++counted;
            }
        }
        EXPECT_GE(counted, 1u) << run.out;
    }
}

} // namespace

namespace {

TEST(LivePiped, ArrivalsBetweenWordsComeBeforeTheNextWordAndThePromptAgain) {
    Folders f;
    LiveRun run(std::vector<std::string>{XBEE_SIM_REAL, "--live"}, f.folder.path);
    ASSERT_TRUE(run.wait_for("Target #0 -> "));
    run.type("#3\n##IRC8\n");
    // Nothing typed meanwhile: the samples show as they come, each report
    // followed by the prompt, so that the next word's output follows one.
    ASSERT_TRUE(run.wait_for(sample_type, 4)) << run.out();
    run.type("##IR0\n#\n");
    const ProgramRun done = run.finish();
    EXPECT_EQ(0, done.exit_code) << done.err;
    const std::size_t last_sample = done.out.rfind("ZigBee IO Data Sample");
    const std::size_t word = done.out.find("Remote AT-Command: ATIR0");
    ASSERT_NE(std::string::npos, word) << done.out;
    EXPECT_NE(std::string::npos, done.out.find("\n\n" + prompt3 + "\n", last_sample));
    EXPECT_EQ(std::string::npos, done.out.find("Bytes in Buffer")) << done.out;
}

TEST(Monitor, StopSignalEndsItWithItsCodeAndTheLogsEndMark) {
    Folders f;
    LiveRun run(
        std::vector<std::string>{XBEE_SIM_REAL, "--monitor", "--log", f.folder.file("capture.log")},
        f.folder.path);
    // The radio's power-up frames, shown without a word.
    ASSERT_TRUE(run.wait_for("Coordinator started")) << run.out();
    run.signal(SIGTERM);
    const ProgramRun done = run.finish();
    EXPECT_EQ(128 + SIGTERM, done.exit_code);
    EXPECT_EQ(std::string::npos, done.out.find("Target #")) << done.out;
    const std::string log = f.folder.read("capture.log");
    EXPECT_NE(std::string::npos, log.find("> status      : 6 - Coordinator started")) << log;
    EXPECT_NE(std::string::npos, log.rfind("= session ends\n")) << log;
}

} // namespace
