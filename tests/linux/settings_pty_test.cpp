// Profiles through a pseudo-terminal to xbee-sim-pty, whose radios keep what
// WR saved in its state file: a dry run leaves them as they were, and a
// profile carried from the router to the end device makes both read alike.
#include "../json/json_records.h"
#include "fake_system.h"
#include "program.h"
#include "sim_pty.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>

namespace {

class SettingsPty : public testing::Test {
  protected:
    void SetUp() override {
        std::signal(SIGPIPE, SIG_IGN);
        std::filesystem::copy_file(XBEE_ADDRESS_FILE, folder_.file("xbee_adr.cfg"));
    }

    ProgramRun console(const std::vector<std::string>& arguments) {
        std::vector<std::string> command = {XBEE_CONSOLE};
        command.insert(command.end(), arguments.begin(), arguments.end());
        return run_program(
            command, folder_.path, "",
            {{"XBEE_CONSOLE_SYSFS", system_.sysfs()}, {"XBEE_CONSOLE_DEV", system_.dev()}});
    }

    void plug(const SimPty& sim) {
        UsbSerial port;
        port.tty = "ttyUSB4";
        system_.add(port, sim.slave());
    }

    // The COMMAND=value lines of a profile this run saves from target.
    std::map<std::string, std::string> saved(const std::string& target) {
        const std::string name = "from-" + target + ".profile";
        const ProgramRun run = console({"--save-profile", name, "--target", target});
        EXPECT_EQ(0, run.exit_code) << run.err;
        std::map<std::string, std::string> values;
        std::istringstream in(folder_.read(name));
        for (std::string line; std::getline(in, line);) {
            if (!line.empty() && line[0] != '#') {
                values[line.substr(0, 2)] = line.substr(3);
            }
        }
        return values;
    }

    FakeSystem system_;
    TempDir folder_;
};

TEST_F(SettingsPty, DryRunWritesNothing) {
    SimPty sim(XBEE_SIM_PTY, {"--state", folder_.file("radios.state")});
    plug(sim);
    folder_.write("p.profile", "NT=50\nD1=0\n");
    const ProgramRun run = console({"--apply-profile", "p.profile", "--target", "3"});
    EXPECT_EQ(0, run.exit_code) << run.err;
    EXPECT_NE(std::string::npos, run.out.find("\nNT  3C                 50\n")) << run.out;
    EXPECT_FALSE(std::filesystem::exists(folder_.file("radios.state"))); // no WR came
    const auto now = saved("3");
    EXPECT_EQ("3C", now.at("NT"));
    EXPECT_EQ("2", now.at("D1"));
}

TEST_F(SettingsPty, ProfileOfTheRouterAppliedToTheEndDeviceMakesThemAlike) {
    SimPty sim(XBEE_SIM_PTY, {"--state", folder_.file("radios.state")});
    plug(sim);
    // The router first made unlike its factory self.
    folder_.write("start.profile", "NT=50\nIR=1F4\nNI=ALIKE\n");
    ProgramRun run = console({"--apply-profile", "start.profile", "--target", "2", "--yes"});
    ASSERT_EQ(0, run.exit_code) << run.out << run.err;
    const auto router = saved("2");
    ASSERT_EQ("50", router.at("NT"));

    run = console({"--apply-profile", "from-2.profile", "--target", "3", "--yes"});
    EXPECT_EQ(0, run.exit_code) << run.out << run.err;
    const auto end_device = saved("3");
    for (const auto& [command, value] : router) {
        const auto there = end_device.find(command);
        if (there == end_device.end()) {
            // Only what the end device's firmware lacks.
            EXPECT_NE(std::string::npos, run.out.find("\n" + command + "  absent ")) << command;
        } else {
            EXPECT_EQ(value, there->second) << command;
        }
    }
    EXPECT_EQ("ALIKE", end_device.at("NI"));
    // Saved by WR, in the simulator's own state.
    EXPECT_NE(std::string::npos, folder_.read("radios.state").find("NI ALIKE"))
        << folder_.read("radios.state");
}

// An identifier the radio takes (printable ASCII) that breaks JSON written
// without escapes: quotes, backslashes and what looks like an escape, written
// to the router and read back whole.
TEST_F(SettingsPty, HostileIdentifierReadsBackAsValidJson) {
    SimPty sim(XBEE_SIM_PTY, {});
    plug(sim);
    folder_.write("ni.profile", "NI=\"a\\\\b\\\\u00e9\"}\n"); // "a\b\u00e9"}
    ProgramRun run = console({"--apply-profile", "ni.profile", "--target", "2", "--yes"});
    ASSERT_EQ(0, run.exit_code) << run.out << run.err;
    run = console({"--settings", "--json", "--target", "2"});
    ASSERT_EQ(0, run.exit_code) << run.err;
    const JsonRecords r = read_json(run.out, "xbee-console-settings-1.schema.json", "document");
    ASSERT_EQ(0, r.exit_code) << r.problem << run.out;
    std::string ni;
    for (const std::string& line : r.records) {
        if (line.rfind("nodes.parameters\t", 0) == 0 && json_value(line, "command") == "\"NI\"") {
            ni = line;
        }
    }
    EXPECT_EQ("\"22615C625C7530306539227D\"", json_value(ni, "hex")) << ni;
    // The parsed string as Python writes it back: the very characters.
    EXPECT_EQ(R"("\"a\\b\\u00e9\"}")", json_value(ni, "text")) << ni;
}

} // namespace
