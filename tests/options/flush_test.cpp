// Through a pipe, each line shows before the wait that follows it: the
// request's dump before its answer is awaited, the poll's text while it polls.
#include "fake_system.h"
#include "hex.h"
#include "live_run.h"

#include <gtest/gtest.h>

#include <csignal>

namespace {

TEST(PipedOutput, ShowsBeforeEachWait) {
    std::signal(SIGPIPE, SIG_IGN);
    FakeSystem system;
    Pty adapter; // never answers
    system.add(UsbSerial{}, adapter.slave());
    TempDir folder;
    LiveRun run(XBEE_CONSOLE, folder.path,
                {{"XBEE_CONSOLE_SYSFS", system.sysfs()}, {"XBEE_CONSOLE_DEV", system.dev()}});
    run.type("\n"); // the key wait for the missing address file
    ASSERT_TRUE(run.wait_for("Target #0 -> ")) << visible(run.out());

    // The poll lasts a second; its text shows at its start.
    run.type("+\n");
    EXPECT_TRUE(run.wait_for("looking for received data ... ", 1, 700)) << visible(run.out());
    EXPECT_EQ(std::string::npos, run.out().find("no data")) << visible(run.out());

    // The answer is awaited for six seconds; the dump shows at once.
    run.type("hello\n");
    EXPECT_TRUE(run.wait_for("Frame_ID: 1 \n", 1, 3000)) << visible(run.out());
    EXPECT_EQ(std::string::npos, run.out().find("Keine Antwort")) << visible(run.out());

    run.type("#\n");
    const ProgramRun end = run.finish();
    EXPECT_EQ(0, end.exit_code);
}

} // namespace
