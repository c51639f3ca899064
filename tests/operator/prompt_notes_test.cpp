// What a newcomer at a terminal is told about the words typed: a line of
// the control words at the first prompt, and a note for a word that goes
// out otherwise than it looks, the word itself sent as the command set says.
#include "named.h"
#include "program.h"
#include "terminal.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Types a word at the console's prompt and reads back the screen for two things: the note that
// explains the word and the text or frame that went out. A table of words drives one test body,
// which ends its session with # and expects exit code 0. The start-up hint and the notes share the
// prefix below, so the tests tell them apart by position: the hint stands above the first prompt,
// a note after it. The last test pipes its words in and expects standard error to stay empty.
const std::string name = "xbee-console-sim-virtual: ";
const std::string hint = name + "++XX ##XX AT commands, #0-#4 target, + poll, - clear, # quit";

// A row's first initializer goes to the Named base, which gives the test its name; the others fill
// the fields in the order declared here, so a new field must be added to the rows at the same
// place.
struct WordCase : Named<WordCase> {
    std::vector<std::string> arguments;
    std::string typed;
    std::string note; // on the screen after the word; empty: no note at all
    std::string sent; // on the screen: what went out
};

// Frames are shown as hex without leading zeros. For ++idxyz the length 7 counts 08 01 49 44 58 59
// 5A, which add up to 1A1, and FF - A1 gives the checksum 5E. AT values go out in capitals, as xyz
// becomes 58 59 5A, while plain text such as quit keeps its case.
const WordCase word_cases[] = {
    {"ValueThatIsNoHexNumber",
     {},
     "++idxyz",
     "'++idxyz': 'xyz' is no hexadecimal number: 'ID' gets it as text, the bytes 58 59 5A",
     "7E 0 7 8 1 49 44 58 59 5A 5E . crc ok"},
    {"RemoteValueThatIsNoHexNumber",
     {},
     "##d0high",
     "'##d0high': 'high' is no hexadecimal number: 'D0' gets it as text, the bytes 48 49 47 48",
     "Remote AT-Command: ATD0HIGH"},
    {"HexValueNoNote", {}, "++id7fff", "", "7E 0 6 8 1 49 44 7F FF"},
    {"NodeIdentifierIsText", {}, "++nilab", "", "7E 0 7 8 1 4E 49 4C 41 42"},
    {"QuitGoesAsText",
     {},
     "quit",
     "'quit' is sent as text to the target: # quits, and --help lists the words",
     "ZigBee Transmit Request: quit"},
    {"HelpWithLinesGoesAsText",
     {"--lines"},
     "Help",
     "'Help' is sent as text to the target: # quits, and --help lists the words",
     "ZigBee Transmit Request: Help"},
    {"BlanksBeforeAnAtCommand",
     {"--lines"},
     "  ++ni",
     "'  ++ni' is sent as text: a control word counts only alone on its line, without blanks",
     "ZigBee Transmit Request:   ++ni"},
    {"BlankAfterTheQuitCommand",
     {"--lines"},
     "# ",
     "'# ' is sent as text: a control word counts only alone on its line, without blanks",
     "ZigBee Transmit Request: # "},
    {"TextWithBlanksNoNote", {"--lines"}, "ping me", "", "ZigBee Transmit Request: ping me"},
};

class PromptNotes : public testing::TestWithParam<WordCase> {};

// Waiting for the second prompt makes sure the word has been dealt with before # is typed, so its
// note and its output are on the screen by then.
TEST_P(PromptNotes, AtATerminalTheWordGetsItsNoteAndGoesOutAsItWould) {
    const WordCase& c = GetParam();
    TempDir folder;
    TempDir home;
    folder.write("xbee_adr.cfg", read_file(XBEE_SIM_ADDRESS_FILE));
    std::vector<std::string> arguments = c.arguments;
    arguments.push_back("--no-edit");
    Terminal terminal(folder.path, home.path, arguments);
    ASSERT_TRUE(terminal.wait_for("Target #0 -> ")) << terminal.screen();
    terminal.type(c.typed + "\r");
    ASSERT_TRUE(terminal.wait_for("Target #0 -> ", 2)) << terminal.screen();
    terminal.type("#\r");
    EXPECT_EQ(0, terminal.finish()) << terminal.screen();

    const std::string& screen = terminal.screen();
    EXPECT_NE(std::string::npos, screen.find(c.sent)) << screen;
    // The hint above the first prompt starts with the same prefix as a note. Cutting the screen at
    // that prompt keeps the hint from being taken for one.
    const std::string after = screen.substr(screen.find("Target #0 -> "));
    if (c.note.empty()) {
        EXPECT_EQ(std::string::npos, after.find(name)) << after;
    } else {
        EXPECT_NE(std::string::npos, after.find(name + c.note + "\r\n")) << after;
        // One note, not another beside it.
        EXPECT_EQ(after.find(name), after.rfind(name)) << after;
    }
}

// GoogleTest takes the name from the row, so it must be unique among the rows and made of letters,
// digits or underscores.
INSTANTIATE_TEST_SUITE_P(Words, PromptNotes, testing::ValuesIn(word_cases),
                         [](const testing::TestParamInfo<WordCase>& info) {
                             return std::string(info.param.name);
                         });

TEST(PromptHint, ShownOnceAsTheFirstPromptAppears) {
    TempDir folder;
    TempDir home;
    folder.write("xbee_adr.cfg", read_file(XBEE_SIM_ADDRESS_FILE));
    Terminal terminal(folder.path, home.path);
    ASSERT_TRUE(terminal.wait_for("Target #0 -> ")) << terminal.screen();
    terminal.type("#2\r");
    ASSERT_TRUE(terminal.wait_for("Target #2 -> ")) << terminal.screen();
    terminal.type("#\r");
    EXPECT_EQ(0, terminal.finish()) << terminal.screen();
    const std::string& screen = terminal.screen();
    // The search includes the line end, so a hint with more text behind it would not match.
    const std::size_t at = screen.find(hint + "\r\n");
    ASSERT_NE(std::string::npos, at) << screen;
    EXPECT_EQ(std::string::npos, screen.find(hint, at + 1)) << screen;
    // Right above the prompt, after the start-up's lines.
    EXPECT_LT(screen.find("Target #4: "), at);
    // The 2 is the hint's own line end. The next line break followed by the prompt's bracket must
    // start right there, which leaves exactly one empty line between hint and prompt.
    EXPECT_EQ(at + hint.size() + 2, screen.find("\r\n[ ", at)) << screen;
}

// The words include ones that get a note at a terminal. Here standard error must be empty, and
// ++idxyz still goes out as the same frame.
TEST(PromptHint, PipedNeitherHintNorNotes) {
    TempDir folder;
    folder.write("xbee_adr.cfg", read_file(XBEE_SIM_ADDRESS_FILE));
    const ProgramRun run = run_program(XBEE_SIM_VIRTUAL, folder.path, "++idxyz\nquit\nhelp\n#\n");
    EXPECT_EQ(0, run.exit_code);
    EXPECT_EQ("", run.err);
    EXPECT_NE(std::string::npos, run.out.find("7E 0 7 8 1 49 44 58 59 5A 5E . crc ok"));
}

} // namespace
