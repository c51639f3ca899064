// The real xbee-console on the Linux back end, its adapter a pseudo-terminal
// whose other end the test plays and then closes in the middle of a session,
// as an unplugged adapter's tty hangs up. Once the back end knows, the next
// word ends the session and fails the run; with --reconnect the console waits
// for the same adapter, refuses what is typed meanwhile, and goes on with it.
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

const std::string gone_line_end = "/ttyUSB0 is gone (unplugged?)\n";

TEST_F(VanishingAdapter, TheWordAfterTheHangUpEndsTheSessionUnsentAndFailsTheRun) {
    LiveRun run = start(XBEE_CONSOLE);
    ASSERT_TRUE(run.wait_for(prompt0)) << visible(run.out());

    run.type("++ap\n");
    ASSERT_TRUE(same_bytes(at_command_ap, adapter.read(at_command_ap.size())));
    adapter.write(at_response_ap_1);
    ASSERT_TRUE(run.wait_for(prompt0, 2)) << visible(run.out());
    const std::size_t before = run.out().size();

    adapter.close_master();
    // The poll fails and the back end knows; the word after it is the last.
    run.type("+\nhi\n#\n");
    const ProgramRun result = run.finish();

    EXPECT_EQ(visible("looking for received data ... no data" + prompt0),
              visible(result.out.substr(before)));
    EXPECT_EQ(1, result.exit_code);
    EXPECT_EQ(
        "xbee-console: the adapter on " + system.dev() + gone_line_end +
            "xbee-console: the adapter is gone: 'hi' not sent and the session ends; plug it in "
            "and start again, or start with --reconnect to wait for it\n",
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
    EXPECT_EQ(1, result.exit_code);
    // The word cleared the screen once, before it touched the adapter.
    const std::size_t clear = result.out.rfind('\f');
    const std::size_t why = result.out.find("xbee-console: the adapter on ");
    ASSERT_NE(std::string::npos, clear) << visible(result.out);
    ASSERT_NE(std::string::npos, why) << visible(result.out);
    EXPECT_LT(clear, why) << visible(result.out);
}

// The console with these options, started by a script as LiveRun starts it.
std::string console_with(TempDir& folder, const std::string& options) {
    folder.write("console",
                 std::string("#!/bin/sh\nexec '") + XBEE_CONSOLE + "' " + options + "\n");
    chmod(folder.file("console").c_str(), 0755);
    return folder.file("console");
}

// The AT command AP with frame ID 2, the answer to it.
const Bytes at_command_ap_2 = {0x7E, 0x00, 0x04, 0x08, 0x02, 0x41, 0x50, 0x64};
const Bytes at_response_ap_2 = {0x7E, 0x00, 0x05, 0x88, 0x02, 0x41, 0x50, 0x00, 0xE4};

// --reconnect waits for the adapter it opened: by its serial number when
// none was chosen, by the path --device gave.
struct Reconnect {
    const char* name;
    bool by_path;
};

void PrintTo(const Reconnect& reconnect, std::ostream* out) {
    *out << reconnect.name;
}

class Reconnecting : public VanishingAdapter, public testing::WithParamInterface<Reconnect> {};

TEST_P(Reconnecting, RefusesWhatIsTypedMeanwhileAndGoesOnWithTheAdapterBack) {
    const std::string device = GetParam().by_path ? " --device " + system.dev() + "/ttyUSB0" : "";
    LiveRun run = start(console_with(folder, "--reconnect --timeout 1" + device));
    ASSERT_TRUE(run.wait_for(prompt0)) << visible(run.out());
    run.type("++ap\n");
    ASSERT_TRUE(same_bytes(at_command_ap, adapter.read(at_command_ap.size())));
    adapter.write(at_response_ap_1);
    ASSERT_TRUE(run.wait_for(prompt0, 2)) << visible(run.out());

    // Unplugged: the node and the port go, the poll fails, the next word
    // starts the wait; a word typed during it is refused.
    adapter.close_master();
    system.remove("ttyUSB0");
    run.type("+\nhi\n");
    ASSERT_TRUE(run.wait_for(prompt0, 3)) << visible(run.out());
    run.pause(500);
    run.type("meanwhile\n");
    run.pause(1200);

    Pty back;
    system.add(UsbSerial{}, back.slave());
    ASSERT_TRUE(run.wait_for("9600 Baud, 1 Stop-Bit, no Parity", 2)) << visible(run.out());
    ASSERT_TRUE(run.wait_for(prompt0, 4)) << visible(run.out());
    run.type("++ap\n");
    // The first bytes the adapter gets after its return are the new word's.
    ASSERT_TRUE(same_bytes(at_command_ap_2, back.read(at_command_ap_2.size())));
    back.write(at_response_ap_2);
    ASSERT_TRUE(run.wait_for("status      : 0 - OK", 2)) << visible(run.out());
    run.type("#\n");
    const ProgramRun result = run.finish();

    EXPECT_EQ(0, result.exit_code);
    EXPECT_EQ("xbee-console: the adapter on " + system.dev() + gone_line_end +
                  "xbee-console: the adapter is gone: 'hi' not sent; waiting for it to return "
                  "(Ctrl-C ends)\n"
                  "xbee-console: the adapter is not back: 'meanwhile' not sent\n"
                  "xbee-console: the adapter is back: the session goes on\n",
              result.err);
    EXPECT_EQ(std::string::npos, result.out.find("ZigBee Transmit Request")) << visible(result.out);
    EXPECT_TRUE(back.read(1, 200).empty());
}

INSTANTIATE_TEST_SUITE_P(VanishingAdapter, Reconnecting,
                         testing::Values(Reconnect{"BySerialNumber", false},
                                         Reconnect{"ByPath", true}),
                         [](const testing::TestParamInfo<Reconnect>& info) {
                             return info.param.name;
                         });

// While it waits, Ctrl-C ends the program as always, and so does the end of
// the input (the run then fails: the adapter never came back).
class WaitEnded : public VanishingAdapter, public testing::WithParamInterface<bool> {};

TEST_P(WaitEnded, ByCtrlCOrTheInputsEnd) {
    const bool by_signal = GetParam();
    LiveRun run = start(console_with(folder, "--reconnect"));
    ASSERT_TRUE(run.wait_for(prompt0)) << visible(run.out());
    adapter.close_master();
    system.remove("ttyUSB0");
    run.type("+\nhi\n");
    ASSERT_TRUE(run.wait_for(prompt0, 2)) << visible(run.out());
    run.pause(500);
    if (by_signal) {
        run.signal(SIGINT);
    } else {
        run.close_input();
    }
    const ProgramRun result = run.finish(10000);
    EXPECT_EQ(by_signal ? 130 : 1, result.exit_code);
    EXPECT_NE(std::string::npos, result.err.find("waiting for it to return")) << result.err;
    EXPECT_EQ(by_signal, result.err.find("ended by signal 2") != std::string::npos) << result.err;
}

INSTANTIATE_TEST_SUITE_P(VanishingAdapter, WaitEnded, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& info) {
                             return info.param ? "CtrlC" : "EndOfInput";
                         });

// A line typed together with the word that found the adapter gone has been
// read from the pipe already when the wait begins; the wait still sees it
// and refuses it, rather than sending it once the adapter is back.
TEST_F(VanishingAdapter, ALineTypedWithTheFailingWordIsRefusedToo) {
    LiveRun run = start(console_with(folder, "--reconnect --timeout 1"));
    ASSERT_TRUE(run.wait_for(prompt0)) << visible(run.out());
    run.type("++ap\n");
    ASSERT_TRUE(same_bytes(at_command_ap, adapter.read(at_command_ap.size())));
    adapter.write(at_response_ap_1);
    ASSERT_TRUE(run.wait_for(prompt0, 2)) << visible(run.out());

    adapter.close_master();
    system.remove("ttyUSB0");
    run.type("+\nhi\nmeanwhile\n");
    ASSERT_TRUE(run.wait_for(prompt0, 3)) << visible(run.out());
    run.pause(1200);

    Pty back;
    system.add(UsbSerial{}, back.slave());
    ASSERT_TRUE(run.wait_for(prompt0, 4)) << visible(run.out());
    run.type("#\n");
    const ProgramRun result = run.finish();

    EXPECT_EQ(0, result.exit_code);
    EXPECT_NE(std::string::npos, result.err.find("the adapter is not back: 'meanwhile' not sent"))
        << result.err;
    EXPECT_EQ(std::string::npos, result.out.find("ZigBee Transmit Request")) << visible(result.out);
    EXPECT_TRUE(back.read(1, 200).empty());
}

} // namespace
