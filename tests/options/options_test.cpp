// The command line of each program built from the core, and of xbee-sim-pty:
// every option's main path and its errors, run as a person would run them.
#include "fake_system.h"
#include "hex.h"
#include "named.h"
#include "program.h"
#include "screen.h"

#include <gtest/gtest.h>

#include <fstream>

#include <fcntl.h>
#include <sys/stat.h>

namespace {

enum class Program { scripted, sim, linux_console, sim_pty };

std::string path_of(Program program) {
    switch (program) {
    case Program::scripted:
        return XBEE_CONSOLE_SCRIPTED;
    case Program::sim:
        return XBEE_CONSOLE_SIM_VIRTUAL;
    case Program::linux_console:
        return XBEE_CONSOLE;
    case Program::sim_pty:
        return XBEE_SIM_PTY;
    }
    return {};
}

struct OptionCase : Named<OptionCase> {
    Program program;
    std::vector<std::string> arguments; // {dev}: the fake device folder, {pty}: a terminal
    std::string input;
    int exit_code;
    std::string out; // the whole standard output; {dev} as above
    std::string err; // a line standard error holds; empty: it stays empty
    std::string scenario = "";
    std::vector<std::pair<std::string, std::string>> files = {};
};

const std::string valid_file = "0013A20040522BAA7D84\n";
const std::string valid_listing = listing("0 13 A2 0 40 52 2B AA Network Adr: 7D 84 ");
const std::string scripted_session = adapter_banner + valid_listing + prompt0;
const std::string builtin_listing = listing();

// Two FTDI adapters on the fake machine; the second is the one chosen.
UsbSerial first_adapter() {
    return {};
}
UsbSerial second_adapter() {
    UsbSerial port;
    port.tty = "ttyUSB3";
    port.serial = "B2SERIAL";
    port.description = "Second adapter";
    return port;
}
const std::string second_banner = "COM Port   : 3\n"
                                  "\nUSB-Device : FT232R"
                                  "\nDescription: Second adapter\n" +
                                  banner_line_set;

// ++ap and its answer, as the scripted adapter gives it a while after the request.
const std::string ap_sent = "\fAT-Command: ATAP\n\n"
                            "7E 0 4 8 1 41 50 65 . crc ok\n"
                            "tx bytes: 8 Frame_ID: 1 \n";
const std::string ap_answered = ap_sent +
                                "\nreceived: 9  -> Frame complete !\n"
                                "7E 0 5 88 1 41 50 0 E5 . crc ok\n"
                                "\nFrame Type 0x88 - AT Command Response\n"
                                "\nFrame ID    : 1 "
                                "\ncommand     : AP"
                                "\nstatus      : 0 - OK"
                                "\ndata        : "
                                "\n\n" +
                                prompt0;
const std::string ap_unanswered = ap_sent + " -> Keine Antwort\n" + prompt0;
std::string ap_answer_after(unsigned ms) {
    return "reply " + std::to_string(ms) + " 0 0 7E 00 05 88 01 41 50 00 E5\n";
}

const OptionCase option_cases[] = {
    // Help and version end the run at once, whatever else is given.
    {"HelpOnStandardOutput", Program::scripted, {"--help", "--serial", "X"}, "", 0, "{help}", ""},
    {"VersionOnStandardOutput", Program::scripted, {"-V"}, "", 0, "{version}", ""},
    {"SimPtyHelp", Program::sim_pty, {"-h"}, "", 0, "{help}", ""},
    {"LinuxConsoleHelp", Program::linux_console, {"--help"}, "", 0, "{help}", ""},
    {"SimConsoleHelp", Program::sim, {"--help"}, "", 0, "{help}", ""},
    {"SimPtyVersion", Program::sim_pty, {"--version"}, "", 0, "{version}", ""},

    // Usage errors: one line on standard error, exit 2, no adapter opened.
    {"UnknownLongOption",
     Program::scripted,
     {"--bogus"},
     "#\n",
     2,
     "",
     "unknown option '--bogus'; try 'xbee-console-scripted --help'\n"},
    {"UnknownShortOption", Program::sim, {"-x"}, "#\n", 2, "", "unknown option '-x'"},
    {"MissingValue",
     Program::scripted,
     {"--serial"},
     "#\n",
     2,
     "",
     "option '--serial' needs a value"},
    {"MissingShortValue", Program::sim, {"-c"}, "#\n", 2, "", "option '-c' needs a value"},
    {"StrayArgument", Program::scripted, {"extra"}, "#\n", 2, "", "unexpected argument 'extra'"},
    {"ValueOnAFlag",
     Program::sim,
     {"--decode=1"},
     "#\n",
     2,
     "",
     "xbee-console-sim-virtual: option '--decode' takes no value"},
    {"SimPtyValueOnAFlag",
     Program::sim_pty,
     {"--help=x"},
     "",
     2,
     "",
     "option '--help' takes no value"},
    {"EmptyLogPath", Program::sim, {"--log="}, "#\n", 2, "", "--log needs a path"},
    {"EmptySerial", Program::scripted, {"--serial="}, "#\n", 2, "", "1 to 15 characters"},
    {"SerialTooLong",
     Program::scripted,
     {"-s", "0123456789ABCDEF"},
     "#\n",
     2,
     "",
     "1 to 15 characters"},
    {"DeviceOnlyOnLinux",
     Program::sim,
     {"--device", "/dev/null"},
     "#\n",
     2,
     "",
     "unknown option '--device'"},
    {"SerialAndDevice",
     Program::linux_console,
     {"-s", "B2SERIAL", "-d", "{pty}"},
     "#\n",
     2,
     "",
     "--serial and --device both choose the adapter"},
    {"SimPtyUnknownOption",
     Program::sim_pty,
     {"--bogus"},
     "",
     2,
     "",
     "xbee-sim-pty: unknown option '--bogus'"},

    // The list of adapters.
    {"ListScripted",
     Program::scripted,
     {"--list"},
     "",
     0,
     "0  COM3  FT232R  SCRIPT01  Scripted Adapter\n",
     ""},
    {"ListSimulator",
     Program::sim,
     {"-l"},
     "",
     0,
     "0  COM4  FT232R  XBSIM001  XBee network simulator\n",
     ""},
    {"ListLinuxShowsDevicePaths",
     Program::linux_console,
     {"-l"},
     "",
     0,
     "0  {dev}/ttyUSB0  FT232R  A9ABCDEF  FT232R USB UART\n"
     "1  {dev}/ttyUSB3  FT232R  B2SERIAL  Second adapter\n",
     ""},
    {"ListFails",
     Program::scripted,
     {"--list"},
     "",
     1,
     "",
     "the adapters cannot be listed (D2XX status 4)",
     "fail CreateDeviceInfoList 4\n"},

    // Choosing the adapter.
    {"SerialOpensThatAdapter",
     Program::linux_console,
     {"--serial", "B2SERIAL"},
     "#\n",
     0,
     second_banner + valid_listing + prompt0,
     "",
     "",
     {{"xbee_adr.cfg", valid_file}}},
    {"SerialOnScripted",
     Program::scripted,
     {"-s", "SCRIPT01"},
     "#\n",
     0,
     scripted_session,
     "",
     "",
     {{"xbee_adr.cfg", valid_file}}},
    {"UnknownSerial",
     Program::scripted,
     {"-s", "NOPE"},
     "#\n",
     1,
     "",
     "no adapter with the serial number 'NOPE' is attached",
     "",
     {{"xbee_adr.cfg", valid_file}}},
    {"UnknownSerialOnLinux",
     Program::linux_console,
     {"-s", "NOPE"},
     "#\n",
     1,
     "",
     "no adapter with the serial number 'NOPE' is attached"},
    {"DeviceByItsNode",
     Program::linux_console,
     {"--device", "{dev}/ttyUSB3"},
     "#\n",
     0,
     second_banner + valid_listing + prompt0,
     "",
     "",
     {{"xbee_adr.cfg", valid_file}}},
    {"DeviceOnARegularFile",
     Program::linux_console,
     {"-d", "xbee_adr.cfg"},
     "#\n",
     1,
     "",
     "xbee_adr.cfg is not a serial port (not a character device)",
     "",
     {{"xbee_adr.cfg", valid_file}}},
    {"DeviceMissing",
     Program::linux_console,
     {"-d", "/nonexistent/ttyUSB9"},
     "#\n",
     1,
     "",
     "cannot open /nonexistent/ttyUSB9: No such file or directory"},
    {"DeviceNotATerminal",
     Program::linux_console,
     {"-d", "/dev/null"},
     "#\n",
     1,
     "",
     "/dev/null is not a serial port"},

    // The adapter's latency timer.
    {"LatencyOnScripted",
     Program::scripted,
     {"--latency", "2"},
     "#\n",
     0,
     scripted_session,
     "",
     "",
     {{"xbee_adr.cfg", valid_file}}},
    {"LatencyOnLinux",
     Program::linux_console,
     {"--serial", "B2SERIAL", "--latency", "1"},
     "#\n",
     0,
     second_banner + valid_listing + prompt0,
     "",
     "",
     {{"xbee_adr.cfg", valid_file}}},
    // Without --latency the waits follow the timer the adapter has: at 100 ms
    // a frame's pieces 150 ms apart are one frame.
    {"LatencyKeptByTheDriverTimesTheWaits",
     Program::scripted,
     {},
     "++ap\n#\n",
     0,
     scripted_session + ap_answered,
     "",
     "latency 100\nreply 5 4 150 7E 00 05 88 01 41 50 00 E5\n",
     {{"xbee_adr.cfg", valid_file}}},
    {"LatencyWithoutTimer",
     Program::scripted,
     {"--latency", "2"},
     "#\n",
     1,
     "",
     "--latency 2: this adapter has no latency timer (a pseudo-terminal has none)",
     "fail SetLatencyTimer 17\n"},
    {"LatencyOnAPseudoTerminal",
     Program::linux_console,
     {"-d", "{pty}", "--latency", "2"},
     "#\n",
     1,
     "",
     "--latency 2: this adapter has no latency timer"},
    {"LatencyOneRefusedByTheChip",
     Program::sim,
     {"--latency", "1"},
     "#\n",
     1,
     "",
     "--latency 1: the adapter does not take it; 2 ms is D2XX's least"},
    {"LatencyAboveD2xxsLongest",
     Program::sim,
     {"--latency", "256"},
     "#\n",
     2,
     "",
     "--latency takes 2 to 255"},
    {"LatencyNotANumber", Program::scripted, {"--latency=2ms"}, "#\n", 2, "", "--latency takes"},
    {"LatencyZero", Program::scripted, {"--latency", "0"}, "#\n", 2, "", "--latency takes"},
    {"SimPtyLatencyOutOfRange",
     Program::sim_pty,
     {"--latency", "1"},
     "",
     2,
     "",
     "xbee-sim-pty: --latency takes 2 to 255 milliseconds"},

    // The device as the argument, as serial terminals take it.
    {"DeviceAsTheArgument",
     Program::linux_console,
     {"{dev}/ttyUSB3"},
     "#\n",
     0,
     second_banner + valid_listing + prompt0,
     "",
     "",
     {{"xbee_adr.cfg", valid_file}}},
    {"TwoDevices",
     Program::linux_console,
     {"{dev}/ttyUSB3", "{dev}/ttyUSB0"},
     "#\n",
     2,
     "",
     "one device at most; '{dev}/ttyUSB0' is one too many"},
    {"DeviceArgumentAndDeviceOption",
     Program::linux_console,
     {"-d", "{dev}/ttyUSB0", "{dev}/ttyUSB3"},
     "#\n",
     2,
     "",
     "the device '{dev}/ttyUSB3' and --device or --serial all choose the adapter; give one"},
    {"DeviceArgumentAndSerial",
     Program::linux_console,
     {"{dev}/ttyUSB3", "--serial", "B2SERIAL"},
     "#\n",
     2,
     "",
     "and --device or --serial all choose the adapter"},

    // The answer wait, on the virtual clock: an answer 8 s after the request
    // is missed in the usual 6 s and taken in 9; one after 1.5 s is missed in 1.
    {"TimeoutWaitsLonger",
     Program::scripted,
     {"--timeout", "9"},
     "++ap\n#\n",
     0,
     scripted_session + ap_answered,
     "",
     ap_answer_after(8000),
     {{"xbee_adr.cfg", valid_file}}},
    {"WithoutTimeoutSixSeconds",
     Program::scripted,
     {},
     "++ap\n#\n",
     0,
     scripted_session + ap_unanswered,
     "",
     ap_answer_after(8000),
     {{"xbee_adr.cfg", valid_file}}},
    {"TimeoutWaitsShorter",
     Program::scripted,
     {"--timeout", "1"},
     "++ap\n#\n",
     0,
     scripted_session + ap_unanswered,
     "",
     ap_answer_after(1500),
     {{"xbee_adr.cfg", valid_file}}},
    // The poll keeps its second.
    {"TimeoutLeavesThePoll",
     Program::scripted,
     {"--timeout", "9"},
     "+\n#\n",
     0,
     scripted_session + "looking for received data ... no data" + prompt0,
     "",
     "arrive 1500 7E 00 02 8A 06 6F\n",
     {{"xbee_adr.cfg", valid_file}}},
    {"TimeoutZero", Program::sim, {"--timeout", "0"}, "#\n", 2, "", "--timeout takes 1 to 60"},
    {"TimeoutAboveSixty", Program::sim, {"--timeout=61"}, "#\n", 2, "", "--timeout takes 1 to 60"},
    {"TimeoutNotANumber",
     Program::sim,
     {"--timeout", "5s"},
     "#\n",
     2,
     "",
     "--timeout takes 1 to 60"},
    {"ReconnectWithDiscover",
     Program::sim,
     {"--discover", "--reconnect"},
     "",
     2,
     "",
     "--reconnect is for the terminal, not for --discover"},

    // The settings and the profiles.
    {"TargetOutOfTheAddressFile",
     Program::sim,
     {"--settings", "--target", "5"},
     "",
     2,
     "",
     "--target takes 2, 3 or 4, a list like 2,4 or a range like 2-4"},
    {"TargetWithoutSettings",
     Program::sim,
     {"--target", "2"},
     "",
     2,
     "",
     "--target needs --settings, a profile, --range-test or --throughput"},
    {"SaveProfileOfManyNodes",
     Program::sim,
     {"--save-profile", "p", "--target", "2-3"},
     "",
     2,
     "",
     "--save-profile reads one node: the local radio or one --target"},
    {"YesWithoutAProfile",
     Program::sim,
     {"--settings", "--yes"},
     "",
     2,
     "",
     "--yes and --yes-network need --apply-profile"},
    {"YesNetworkWithoutYes",
     Program::sim,
     {"--apply-profile", "p", "--yes-network"},
     "",
     2,
     "",
     "--yes-network needs --yes"},
    {"SettingsWithDiscover",
     Program::sim,
     {"--settings", "--discover"},
     "",
     2,
     "",
     "--settings and the profiles are runs of their own"},

    // The address file.
    {"ConfigReadsThatFile",
     Program::scripted,
     {"--config", "targets.txt"},
     "#\n",
     0,
     scripted_session,
     "",
     "",
     {{"targets.txt", valid_file}}},
    {"ConfigMissingIsLikeNoAddressFile",
     Program::scripted,
     {"-c", "absent.cfg"},
     "\n#\n",
     0,
     adapter_banner + "can't open 'absent.cfg'\n" + builtin_listing + prompt0,
     "cannot open 'absent.cfg': No such file or directory",
     "",
     {{"xbee_adr.cfg", valid_file}}},
    {"ConfigInvalidByteIsPlaced",
     Program::scripted,
     {"-c", "bad.cfg"},
     "\n\n",
     1,
     adapter_banner + "\nInvalid character in 'bad.cfg'\n",
     "bad.cfg:2:5: byte 0x20 is not a hexadecimal digit",
     "",
     {{"bad.cfg", valid_file + "0013 A2"}}},
};

std::string replaced(std::string text, const std::string& field, const std::string& value) {
    for (std::size_t at = text.find(field); at != std::string::npos;
         at = text.find(field, at + value.size())) {
        text.replace(at, field.size(), value);
    }
    return text;
}

class Options : public testing::TestWithParam<OptionCase> {
  protected:
    Options() {
        system_.add(first_adapter(), first_pty_.slave());
        system_.add(second_adapter(), second_pty_.slave());
    }

    std::string fill(const std::string& text) const {
        return replaced(replaced(text, "{dev}", system_.dev()), "{pty}", second_pty_.slave());
    }

    FakeSystem system_;
    Pty first_pty_;
    Pty second_pty_;
    TempDir folder_;
};

TEST_P(Options, ExitCodeAndOutputs) {
    const OptionCase& c = GetParam();
    const std::string program = path_of(c.program);
    std::vector<std::string> command = {program};
    for (const std::string& argument : c.arguments) {
        command.push_back(fill(argument));
    }
    for (const auto& [name, content] : c.files) {
        folder_.write(name, content);
    }
    folder_.write("scenario", c.scenario);
    const ProgramRun run = run_program(command, folder_.path, c.input,
                                       {{"XBEE_SCRIPT", folder_.file("scenario")},
                                        {"XBEE_CONSOLE_SYSFS", system_.sysfs()},
                                        {"XBEE_CONSOLE_DEV", system_.dev()}},
                                       20);
    ASSERT_EQ(0, run.signal) << "killed by a signal (a crash, or the time limit)";
    EXPECT_EQ(c.exit_code, run.exit_code) << visible(run.err);

    const std::string name = program.substr(program.rfind('/') + 1);
    if (c.out == "{help}") {
        EXPECT_EQ(0u, run.out.rfind("Usage: " + name + " [OPTION]...", 0)) << run.out;
        EXPECT_NE(std::string::npos, run.out.find("-h, --help")) << run.out;
        EXPECT_NE(std::string::npos, run.out.find("Exit status:")) << run.out;
        // A terminal of 80 columns breaks a line of 80 itself.
        std::size_t start = 0;
        for (std::size_t end; (end = run.out.find('\n', start)) != std::string::npos;
             start = end + 1) {
            EXPECT_LE(end - start, 79u) << run.out.substr(start, end - start);
        }
        // A console's examples are of the program itself.
        const std::string family = "xbee-console";
        for (std::size_t at = 0;
             name.rfind(family, 0) == 0 && (at = run.out.find(family, at)) != std::string::npos;
             ++at) {
            EXPECT_EQ(0, run.out.compare(at, name.size(), name))
                << run.out.substr(at, run.out.find('\n', at) - at);
        }
    } else if (c.out == "{version}") {
        EXPECT_EQ(0u, run.out.rfind(name + " " + XBEE_VERSION, 0)) << run.out;
        EXPECT_EQ(1, std::count(run.out.begin(), run.out.end(), '\n')) << run.out;
    } else {
        EXPECT_EQ(visible(fill(c.out)), visible(without_handle(run.out)));
    }
    if (c.err.empty()) {
        EXPECT_EQ("", run.err);
    } else {
        EXPECT_NE(std::string::npos, run.err.find(fill(c.err))) << visible(run.err);
        // One line: the reason and, for a usage error, where help is.
        EXPECT_EQ(1, std::count(run.err.begin(), run.err.end(), '\n')) << visible(run.err);
    }
}

INSTANTIATE_TEST_SUITE_P(EveryProgram, Options, testing::ValuesIn(option_cases),
                         OptionCase::by_name);

// The driver keeps its latency_timer beyond the program: a run leaves it as
// it found it.
TEST(OptionsOnLinux, LatencyLeavesTheDriversTimerAsItFoundIt) {
    FakeSystem system;
    Pty pty;
    UsbSerial port;
    port.latency_timer = "9";
    const std::string attribute = system.add(port, pty.slave()).port_dir + "/latency_timer";
    TempDir folder;
    folder.write("xbee_adr.cfg", valid_file);
    const ProgramRun run = run_program(
        {XBEE_CONSOLE, "--latency", "2"}, folder.path, "#\n",
        {{"XBEE_CONSOLE_SYSFS", system.sysfs()}, {"XBEE_CONSOLE_DEV", system.dev()}}, 20);
    EXPECT_EQ(0, run.exit_code) << visible(run.err);
    EXPECT_EQ("", run.err);
    std::ifstream in(attribute);
    std::string held;
    std::getline(in, held);
    EXPECT_EQ("9", held);
    struct stat status {};
    ASSERT_EQ(0, stat(attribute.c_str(), &status));
    EXPECT_NE(0, status.st_mtime) << "the timer was never set";
}

// Options that choose what the program would choose anyway change nothing on
// standard output: the simulator's golden session, byte for byte.
TEST(OptionsOnTheSimulator, ChosenAdapterAndAddressFileGiveTheGoldenSession) {
    TempDir elsewhere;
    const std::string golden = std::string(XBEE_SIM_GOLDEN_DIR) + "/session";
    const ProgramRun run = run_program(
        {XBEE_CONSOLE_SIM_VIRTUAL, "--serial", "XBSIM001", "--config", XBEE_SIM_ADDRESS_FILE},
        elsewhere.path, read_file(golden + ".in"));
    ASSERT_EQ(0, run.signal);
    EXPECT_EQ(0, run.exit_code);
    EXPECT_TRUE(read_file(golden + ".out") == run.out) << "the session differs from the golden one";
    EXPECT_EQ("", run.err);
}

} // namespace
