// The key waits say on standard error that Enter is awaited, but only when
// standard input is a terminal; standard output stays the same either way.
#include "deadline.h"
#include "hex.h"
#include "program.h"
#include "screen.h"
#include "scripted_terminal.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Runs the scripted terminal with a pseudo-terminal as standard input, typing
// each key once the hint for it has shown on standard error.
ProgramRun run_on_terminal(const TempDir& folder, int keys) {
    int master = -1;
    const pid_t child = start_scripted_on_terminal(folder, master);
    const Deadline deadline(10000);
    for (int typed = 0; typed < keys && !deadline.passed();) {
        const std::size_t hints = occurrences(folder.read("stderr"), "press Enter");
        if (hints > static_cast<std::size_t>(typed)) {
            (void)!write(master, "\n", 1);
            ++typed;
        }
        usleep(10000);
        // What the terminal echoes is not looked at.
        char echo[256];
        pollfd watch{master, POLLIN, 0};
        if (poll(&watch, 1, 0) > 0) {
            (void)!read(master, echo, sizeof echo);
        }
    }
    (void)!write(master, "#\n", 2);
    int status = 0;
    waitpid(child, &status, 0);
    close(master);
    return scripted_terminal_run(folder, status);
}

TEST(KeyHint, ShownOnStandardErrorAtEachKeyWaitOnATerminal) {
    TempDir folder;
    // Two key waits: no COM port, then no address file.
    folder.write("scenario", "comport -1\n");
    const ProgramRun run = run_on_terminal(folder, 2);
    ASSERT_EQ(0, run.signal);
    EXPECT_EQ(0, run.exit_code);
    EXPECT_EQ("xbee-console-scripted: press Enter to go on\n"
              "xbee-console-scripted: cannot open 'xbee_adr.cfg': No such file or directory; "
              "targets #2 to #4 stay unset\n"
              "xbee-console-scripted: press Enter to go on\n",
              run.err);

    TempDir piped;
    piped.write("scenario", "comport -1\n");
    const ProgramRun reference = run_program(XBEE_CONSOLE_SCRIPTED, piped.path, "\n\n#\n",
                                             {{"XBEE_SCRIPT", piped.file("scenario")}});
    EXPECT_EQ(visible(reference.out), visible(run.out));
    EXPECT_EQ(std::string::npos, reference.err.find("press Enter")) << reference.err;
}

} // namespace
