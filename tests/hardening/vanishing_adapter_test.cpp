// The real xbee-console on the Linux back end, its adapter a pseudo-terminal
// whose other end the test plays and then closes in the middle of a session,
// as an unplugged adapter's tty hangs up: every later word of each kind
// reports the failures of its calls, and quit still ends the run with 0.
#include "fake_system.h"
#include "frame_table.h"
#include "hex.h"
#include "live_run.h"
#include "screen.h"

#include <gtest/gtest.h>

#include <csignal>
#include <string>

#include <sys/stat.h>

namespace {

// One adapter on a pseudo-terminal behind a fake sysfs, and a folder with an
// empty address file for the console to start in.
class VanishingAdapter : public testing::Test {
  protected:
    void SetUp() override {
        std::signal(SIGPIPE, SIG_IGN);
        system.add(UsbSerial{}, adapter.slave());
        folder.write("xbee_adr.cfg", "");
    }

    LiveRun start(const std::string& program) const {
        return LiveRun(
            program, folder.path,
            {{"XBEE_CONSOLE_SYSFS", system.sysfs()}, {"XBEE_CONSOLE_DEV", system.dev()}});
    }

    FakeSystem system;
    Pty adapter;
    TempDir folder;
};

TEST_F(VanishingAdapter, EveryWordAfterTheHangUpReportsItsFailuresAndQuitEndsWithZero) {
    LiveRun run = start(XBEE_CONSOLE);
    ASSERT_TRUE(run.wait_for(prompt0)) << visible(run.out());

    run.type("++ap\n");
    ASSERT_TRUE(same_bytes(at_command_ap, adapter.read(at_command_ap.size())));
    adapter.write(at_response_ap_1);
    ASSERT_TRUE(run.wait_for(prompt0, 2)) << visible(run.out());
    const std::size_t before = run.out().size();

    adapter.close_master();
    run.type("+\n-\n#1\nhi\n##ap\n++ap\n#\n");
    const ProgramRun result = run.finish();

    const std::string expected = "looking for received data ... no data" + prompt0 + "\f" +
                                 prompt0 +
                                 "\f\nNew Target : 1"
                                 "\nDestination: 0 0 0 0 0 0 ff ff "
                                 "\nNetworkadr : ff fe \n" +
                                 prompt1 +
                                 "\fZigBee Transmit Request: hi\n\n"
                                 "7E 0 10 10 2 0 0 0 0 0 0 FF FF FF FE 0 0 68 69 21 . crc ok\n"
                                 "Write Failed: 5  -> Keine Antwort\n" +
                                 prompt1 +
                                 "\fRemote AT-Command: ATAP\n\n"
                                 "7E 0 F 17 3 0 0 0 0 0 0 FF FF FF FE 2 41 50 57 . crc ok\n"
                                 "Write Failed: 5  -> Keine Antwort\n" +
                                 prompt1 +
                                 "\fAT-Command: ATAP\n\n"
                                 "7E 0 4 8 4 41 50 62 . crc ok\n"
                                 "Write Failed: 5  -> Keine Antwort\n" +
                                 prompt1;
    EXPECT_EQ(visible(expected), visible(result.out.substr(before)));
    EXPECT_EQ(0, result.exit_code);
    EXPECT_EQ("xbee-console: the adapter on " + system.dev() +
                  "/ttyUSB0 is gone (unplugged?); quit, plug it in again and restart "
                  "xbee-console\n",
              result.err);
}

// On one screen, the line that says why comes after what the console
// showed before the failure, so that no screen clear still buffered wipes it.
TEST_F(VanishingAdapter, TheHangUpLineFollowsWhatWasShownOnOneScreen) {
    folder.write("one-screen", std::string("#!/bin/sh\nexec '") + XBEE_CONSOLE + "' 2>&1\n");
    chmod(folder.file("one-screen").c_str(), 0755);
    LiveRun run = start(folder.file("one-screen"));
    ASSERT_TRUE(run.wait_for(prompt0)) << visible(run.out());

    adapter.close_master();
    run.type("hi\n#\n");
    const ProgramRun result = run.finish();
    EXPECT_EQ(0, result.exit_code);
    // The word cleared the screen once, before it touched the adapter.
    const std::size_t clear = result.out.rfind('\f');
    const std::size_t why = result.out.find("xbee-console: the adapter on ");
    ASSERT_NE(std::string::npos, clear) << visible(result.out);
    ASSERT_NE(std::string::npos, why) << visible(result.out);
    EXPECT_LT(clear, why) << visible(result.out);
}

} // namespace
