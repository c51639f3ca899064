// The real xbee-console on the Linux back end, its adapter a pseudo-terminal
// whose other end the test plays and then closes in the middle of a session,
// as an unplugged adapter's tty hangs up. Once the back end knows, the next
// word ends the session and fails the run; with --reconnect the console waits
// for the same adapter, refuses what is typed meanwhile, and goes on with it.
#include "fake_system.h"
#include "frame_table.h"
#include "hex.h"
#include "live_run.h"
#include "named.h"
#include "screen.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdint>
#include <string>

#include <fcntl.h>
#include <pty.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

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

    // The first word answered, so that the session is known to run.
    void answer_first_word(LiveRun& run) {
        ASSERT_TRUE(run.wait_for(prompt0)) << visible(run.out());
        run.type("++ap\n");
        ASSERT_TRUE(same_bytes(at_command_ap, adapter.read(at_command_ap.size())));
        adapter.write(at_response_ap_1);
        ASSERT_TRUE(run.wait_for(prompt0, 2)) << visible(run.out());
    }

    // Unplugged: the line hangs up and its node goes.
    void unplug() {
        adapter.close_master();
        system.remove("ttyUSB0");
    }

    FakeSystem system;
    Pty adapter;
    TempDir folder;
};

const std::string gone_line_end = "/ttyUSB0 is gone (unplugged?)\n";

TEST_F(VanishingAdapter, TheWordAfterTheHangUpEndsTheSessionUnsentAndFailsTheRun) {
    LiveRun run = start(XBEE_CONSOLE);
    ASSERT_NO_FATAL_FAILURE(answer_first_word(run));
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
    ASSERT_NO_FATAL_FAILURE(answer_first_word(run));

    // Unplugged: the node and the port go, the poll fails, the next word
    // starts the wait; a word typed during it is refused.
    unplug();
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

// Another FTDI adapter at the path the operator gave is not the one that
// went, whatever its tty: it is known by its serial number and USB ID.
struct OtherAdapter : Named<OtherAdapter> {
    const char* serial;
    const char* product;
    const char* said;
};

const OtherAdapter other_adapters[] = {
    {"AnotherSerialNumber", "B7OTHER1", "6001",
     "not the adapter that went: serial number 'B7OTHER1', USB ID 0403:6001, not 'A9ABCDEF'"},
    {"TheSameSerialNumberOnAnotherProduct", "A9ABCDEF", "6015",
     "not the adapter that went: serial number 'A9ABCDEF', USB ID 0403:6015, not 'A9ABCDEF'"},
};

class OtherAdapterAtThePath : public VanishingAdapter,
                              public testing::WithParamInterface<OtherAdapter> {};

TEST_P(OtherAdapterAtThePath, IsNeitherOpenedForLongNorWrittenTo) {
    LiveRun run = start(console_with(folder, "--reconnect --device " + system.dev() + "/ttyUSB0"));
    ASSERT_TRUE(run.wait_for(prompt0)) << visible(run.out());
    unplug();
    run.type("+\nhi\n");
    ASSERT_TRUE(run.wait_for(prompt0, 2)) << visible(run.out());

    Pty other;
    UsbSerial stranger;
    stranger.serial = GetParam().serial;
    stranger.product = GetParam().product;
    system.add(stranger, other.slave());
    run.pause(2000);
    EXPECT_TRUE(other.read(1, 100).empty());
    system.remove("ttyUSB0");

    Pty back;
    system.add(UsbSerial{}, back.slave());
    ASSERT_TRUE(run.wait_for("9600 Baud, 1 Stop-Bit, no Parity", 2)) << visible(run.out());
    run.type("#\n");
    const ProgramRun result = run.finish();
    EXPECT_EQ(0, result.exit_code);
    EXPECT_EQ(1u, occurrences(result.err, GetParam().said)) << result.err;
    EXPECT_EQ(1u, occurrences(result.err, "the adapter is back")) << result.err;
}

INSTANTIATE_TEST_SUITE_P(VanishingAdapter, OtherAdapterAtThePath, testing::ValuesIn(other_adapters),
                         OtherAdapter::by_name);

// While it waits, Ctrl-C ends the program as always, and so does the end of
// the input (the run then fails: the adapter never came back).
class WaitEnded : public VanishingAdapter, public testing::WithParamInterface<bool> {};

TEST_P(WaitEnded, ByCtrlCOrTheInputsEnd) {
    const bool by_signal = GetParam();
    LiveRun run = start(console_with(folder, "--reconnect"));
    ASSERT_TRUE(run.wait_for(prompt0)) << visible(run.out());
    unplug();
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

// The live console watches the adapter between words: it shows that it is
// gone on a line of its own, the prompt drawn again, and the word typed
// after that is refused as the words typed later are, never written.
TEST_F(VanishingAdapter, LiveShowsTheAdapterGoneOnItsOwnLineAndSendsNothingAfter) {
    LiveRun run = start(console_with(folder, "--live 2>&1"));
    ASSERT_TRUE(run.wait_for(prompt0)) << visible(run.out());
    adapter.close_master();
    ASSERT_TRUE(run.wait_for(gone_line_end)) << visible(run.out());
    ASSERT_TRUE(run.wait_for(prompt0, 2)) << visible(run.out());
    run.type("hi\n#\n");
    const ProgramRun result = run.finish();

    EXPECT_EQ(1, result.exit_code);
    const std::size_t gone = result.out.find("xbee-console: the adapter on ");
    ASSERT_NE(std::string::npos, gone) << visible(result.out);
    EXPECT_EQ('\n', result.out[gone - 1]) << visible(result.out);
    const std::size_t said = result.out.find(gone_line_end, gone);
    ASSERT_NE(std::string::npos, said) << visible(result.out);
    EXPECT_EQ(said + gone_line_end.size(), result.out.find(prompt0, said)) << visible(result.out);
    EXPECT_NE(std::string::npos,
              result.out.find("xbee-console: the adapter is gone: 'hi' not sent and the session "
                              "ends"))
        << visible(result.out);
    EXPECT_EQ(std::string::npos, result.out.find("Write Failed")) << visible(result.out);
    EXPECT_EQ(std::string::npos, result.out.find("ZigBee Transmit Request")) << visible(result.out);
}

// ---- what may stand at the adapter's path while it is gone -----------------

// An API frame around its frame data.
Bytes api_frame(const Bytes& data) {
    Bytes frame = {0x7E, 0x00, static_cast<std::uint8_t>(data.size())};
    unsigned sum = 0;
    for (std::uint8_t byte : data) {
        frame.push_back(byte);
        sum += byte;
    }
    frame.push_back(static_cast<std::uint8_t>(0xFF - (sum & 0xFF)));
    return frame;
}

// The console's identity question and a radio's answer to it.
Bytes identity_question(char c) {
    return api_frame({0x08, 0xFE, 'S', static_cast<std::uint8_t>(c)});
}
Bytes identity_answer(char c, std::uint32_t value) {
    return api_frame({0x88, 0xFE, 'S', static_cast<std::uint8_t>(c), 0x00,
                      static_cast<std::uint8_t>(value >> 24),
                      static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 8),
                      static_cast<std::uint8_t>(value)});
}

constexpr std::uint32_t radio_high = 0x0013A200;
constexpr std::uint32_t radio_low = 0x40522BAA;

// Plays a radio of this address on the pty: answers SH and SL, and checks
// that nothing else came before them.
void answer_identity(Pty& pty, std::uint32_t low) {
    ASSERT_TRUE(same_bytes(identity_question('H'), pty.read(8, 5000)));
    pty.write(identity_answer('H', radio_high));
    ASSERT_TRUE(same_bytes(identity_question('L'), pty.read(8, 3000)));
    pty.write(identity_answer('L', low));
}

enum class Stand {
    fifo,
    regular_file,
    ptmx,
    other_radio,
    silent_radio,
    session_terminal,
    locked_by_another
};

struct StandCase : Named<StandCase> {
    Stand stand;
    // What the console says of it, once however long it stands there.
    const char* said;
};

const StandCase stand_cases[] = {
    {"Fifo", Stand::fifo, "is not a serial port (not a character device)"},
    {"RegularFile", Stand::regular_file, "is not a serial port (not a character device)"},
    {"PtyMaster", Stand::ptmx, "is not a serial port (a pseudo-terminal's master side)"},
    {"AnotherRadio", Stand::other_radio,
     "a device is at the adapter's place but not the same radio: it is 0013A200 40AAAAAA, the "
     "one that went 0013A200 40522BAA; still waiting (Ctrl-C ends)"},
    {"SilentRadio", Stand::silent_radio,
     "a device is at the adapter's place but not the same radio: it does not answer SH and SL; "
     "still waiting (Ctrl-C ends)"},
    {"AnotherSessionsTerminal", Stand::session_terminal,
     "is in use by another program as its terminal (process "},
    {"LockedByAnotherProgram", Stand::locked_by_another, "is in use by another program (a second"},
};

class AtTheAdaptersPath : public VanishingAdapter, public testing::WithParamInterface<StandCase> {};

TEST_P(AtTheAdaptersPath, NothingButTheIdentityQuestionIsWrittenAndOnlyTheSameRadioIsTaken) {
    const StandCase& c = GetParam();
    const std::string link = folder.file("radio");
    Pty first;
    ASSERT_EQ(0, symlink(first.slave().c_str(), link.c_str()));
    LiveRun run = start(console_with(folder, "--reconnect --timeout 1 --device " + link));
    answer_identity(first, radio_low);
    ASSERT_TRUE(run.wait_for(prompt0)) << visible(run.out());

    first.close_master();
    run.type("+\nhi\n");
    ASSERT_TRUE(run.wait_for(prompt0, 2)) << visible(run.out());

    // What stands there now, for several looks of the console.
    ASSERT_EQ(0, unlink(link.c_str()));
    Pty other;
    int held_master = -1;
    pid_t holder = -1;
    int locker = -1;
    switch (c.stand) {
    case Stand::fifo:
        ASSERT_EQ(0, mkfifo(link.c_str(), 0600));
        break;
    case Stand::regular_file:
        folder.write("radio", "");
        break;
    case Stand::ptmx:
        ASSERT_EQ(0, symlink("/dev/ptmx", link.c_str()));
        break;
    case Stand::other_radio:
    case Stand::silent_radio:
        ASSERT_EQ(0, symlink(other.slave().c_str(), link.c_str()));
        break;
    case Stand::session_terminal:
        holder = forkpty(&held_master, nullptr, nullptr, nullptr);
        ASSERT_GE(holder, 0);
        if (holder == 0) {
            execl("/bin/sleep", "sleep", "30", static_cast<char*>(nullptr));
            _exit(127);
        }
        ASSERT_EQ(0, symlink(ptsname(held_master), link.c_str()));
        break;
    case Stand::locked_by_another:
        // As another serial program holds it: a lock on its tty.
        locker = open(other.slave().c_str(), O_RDWR | O_NOCTTY);
        ASSERT_GE(locker, 0);
        ASSERT_EQ(0, flock(locker, LOCK_EX | LOCK_NB));
        ASSERT_EQ(0, symlink(other.slave().c_str(), link.c_str()));
        break;
    }
    if (c.stand == Stand::other_radio) {
        answer_identity(other, 0x40AAAAAA);
    }
    if (c.stand == Stand::silent_radio) {
        EXPECT_TRUE(same_bytes(identity_question('H'), other.read(8, 5000)));
    }
    run.pause(2500);
    // Asked once, never written to otherwise.
    EXPECT_TRUE(other.read(1, 100).empty());
    if (locker >= 0) {
        close(locker);
    }
    if (holder > 0) {
        kill(holder, SIGKILL);
        waitpid(holder, nullptr, 0);
        close(held_master);
    }

    // The radio that went comes back, on another pseudo-terminal.
    unlink(link.c_str());
    Pty back;
    ASSERT_EQ(0, symlink(back.slave().c_str(), link.c_str()));
    answer_identity(back, radio_low);
    ASSERT_TRUE(run.wait_for("9600 Baud, 1 Stop-Bit, no Parity", 2)) << visible(run.out());
    run.type("#\n");
    const ProgramRun result = run.finish();

    EXPECT_EQ(0, result.exit_code);
    EXPECT_EQ(1u, occurrences(result.err, c.said)) << result.err;
    EXPECT_EQ(1u, occurrences(result.err, "the adapter is back")) << result.err;
}

INSTANTIATE_TEST_SUITE_P(VanishingAdapter, AtTheAdaptersPath, testing::ValuesIn(stand_cases),
                         StandCase::by_name);

// The path may change while the console still asks the device it opened:
// what it turns down is that device, not the one at the path by then.
TEST_F(VanishingAdapter, TheRadioThatComesBackWhileAnotherIsAskedIsAskedToo) {
    const std::string link = folder.file("radio");
    Pty first;
    ASSERT_EQ(0, symlink(first.slave().c_str(), link.c_str()));
    LiveRun run = start(console_with(folder, "--reconnect --timeout 1 --device " + link));
    answer_identity(first, radio_low);
    ASSERT_TRUE(run.wait_for(prompt0)) << visible(run.out());
    first.close_master();
    run.type("+\nhi\n");
    ASSERT_TRUE(run.wait_for(prompt0, 2)) << visible(run.out());

    ASSERT_EQ(0, unlink(link.c_str()));
    Pty silent;
    ASSERT_EQ(0, symlink(silent.slave().c_str(), link.c_str()));
    ASSERT_TRUE(same_bytes(identity_question('H'), silent.read(8, 5000)));
    // Within the second the console waits for the silent radio's answer.
    ASSERT_EQ(0, unlink(link.c_str()));
    Pty back;
    ASSERT_EQ(0, symlink(back.slave().c_str(), link.c_str()));
    answer_identity(back, radio_low);
    ASSERT_TRUE(run.wait_for("9600 Baud, 1 Stop-Bit, no Parity", 2)) << visible(run.out());
    run.type("#\n");
    const ProgramRun result = run.finish();

    EXPECT_EQ(0, result.exit_code);
    EXPECT_EQ(1u, occurrences(result.err, "the adapter is back")) << result.err;
}

// A line typed together with the word that found the adapter gone has been
// read from the pipe already when the wait begins; the wait still sees it
// and refuses it, rather than sending it once the adapter is back.
TEST_F(VanishingAdapter, ALineTypedWithTheFailingWordIsRefusedToo) {
    LiveRun run = start(console_with(folder, "--reconnect --timeout 1"));
    ASSERT_NO_FATAL_FAILURE(answer_first_word(run));

    unplug();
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
