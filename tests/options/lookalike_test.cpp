// Words that look like commands but are none go out as text, as the command
// set says; at a terminal a note on standard error says so, once a word.
#include "deadline.h"
#include "program.h"
#include "scripted_terminal.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// The last two typed: a backslash and "x07", then a BEL, which the notes
// must not show alike.
const std::string typed = "++\n##\n++n\n#-1\n#10\n##%v\n++ni\n#1\n#7\nhi\n#\\x07\n#\x07\n#\n";

// The scripted terminal with a pseudo-terminal as standard input, all of
// the input typed at once; standard output and error go to files.
ProgramRun run_on_terminal(const TempDir& folder) {
    int master = -1;
    const pid_t child = start_scripted_on_terminal(folder, master);
    (void)!write(master, typed.data(), typed.size());
    // The echo is read away, so that the terminal never fills.
    const Deadline deadline(20000);
    int status = 0;
    while (waitpid(child, &status, WNOHANG) == 0 && !deadline.passed()) {
        char echo[256];
        pollfd watch{master, POLLIN, 0};
        if (poll(&watch, 1, 10) > 0 && read(master, echo, sizeof echo) <= 0) {
            usleep(10000);
        }
    }
    close(master);
    return scripted_terminal_run(folder, status);
}

TEST(Lookalikes, AtATerminalEachGetsANoteAndIsStillSent) {
    TempDir folder;
    folder.write("scenario", "");
    folder.write("xbee_adr.cfg", "");
    const ProgramRun run = run_on_terminal(folder);
    EXPECT_EQ(0, run.exit_code);
    const std::string note = "xbee-console-scripted: ";
    EXPECT_EQ(note + "'++' is not an AT command: sent as text\n" + note +
                  "'##' is not an AT command: sent as text\n" + note +
                  "'++n' is not an AT command: sent as text\n" + note +
                  "'#-1' is not a target choice (#0 to #4): sent as text\n" + note +
                  "'#10' is not a target choice (#0 to #4): sent as text\n" + note +
                  "'#\\\\x07' is not a target choice (#0 to #4): sent as text\n" + note +
                  "'#\\x07' is not a target choice (#0 to #4): sent as text\n",
              run.err);
    for (const char* text : {"++", "##", "++n", "#-1", "#10"}) {
        EXPECT_NE(std::string::npos,
                  run.out.find(std::string("ZigBee Transmit Request: ") + text + "\n"))
            << text;
    }
}

TEST(Lookalikes, ThroughAPipeNoNote) {
    TempDir folder;
    folder.write("xbee_adr.cfg", "");
    const ProgramRun run = run_program(XBEE_CONSOLE_SCRIPTED, folder.path, typed,
                                       {{"XBEE_SCRIPT", folder.file("xbee_adr.cfg")}});
    EXPECT_EQ(0, run.exit_code);
    EXPECT_EQ("", run.err);
    EXPECT_NE(std::string::npos, run.out.find("ZigBee Transmit Request: ++n\n"));
}

} // namespace
