// The monitor left running as a capture: over the pseudo-terminal of the
// simulated network, every frame the simulator hands over is in the log.
#include "../json/json_records.h"
#include "program.h"
#include "sim_pty.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <sstream>
#include <string>

namespace {

// The counts by API type that xbee-sim-pty writes at its end.
std::map<unsigned, unsigned> tally_of(const std::string& text) {
    std::map<unsigned, unsigned> counts;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream fields(line);
        std::string word, type;
        unsigned count = 0;
        if (fields >> word >> type >> count && word == "sent") {
            counts[static_cast<unsigned>(std::stoul(type, nullptr, 16))] = count;
        }
    }
    return counts;
}

// The frames the log shows, by API type: "> 7E 0 <length> <type> ... . crc ok".
std::map<unsigned, unsigned> logged_frames(const std::string& log) {
    std::map<unsigned, unsigned> counts;
    std::istringstream lines(log);
    for (std::string line; std::getline(lines, line);) {
        const std::size_t at = line.find(" > 7E 0 ");
        if (at == std::string::npos || line.find(" . crc ok") == std::string::npos) {
            continue;
        }
        std::istringstream bytes(line.substr(at + 8));
        std::string length, type;
        bytes >> length >> type;
        ++counts[static_cast<unsigned>(std::stoul(type, nullptr, 16))];
    }
    return counts;
}

TEST(Monitor, LogOfThirtySecondsHoldsEveryFrameTheSimulatorSent) {
    TempDir dir;
    // The echo router samples a digital line every 501 ms from its power-up,
    // so that no sample falls at the end of the 30 s.
    dir.write("radios.state", "xbee-sim saved settings 1\nnode 0013A20040522BAA\nIR 1F5\nD0 3\n");
    setenv("XBEE_SIM_TALLY", dir.file("tally").c_str(), 1);
    SimPty sim(XBEE_SIM_PTY, {"--state", dir.file("radios.state")});
    unsetenv("XBEE_SIM_TALLY");
    const ProgramRun run =
        run_program({XBEE_CONSOLE, "--device", sim.slave(), "--monitor", "--duration", "30",
                     "--decode", "--log", dir.file("session.log")},
                    dir.path, "", {}, 60);
    sim.stop();
    EXPECT_EQ(0, run.exit_code) << run.err;
    EXPECT_EQ("", run.err);
    const std::string log = dir.read("session.log");
    const std::map<unsigned, unsigned> sent = tally_of(dir.read("tally"));
    EXPECT_GE(sent.count(0x92) != 0 ? sent.at(0x92) : 0u, 55u) << dir.read("tally");
    EXPECT_EQ(sent, logged_frames(log)) << dir.read("tally");
    // Each one decoded; the capture closed with its end mark.
    std::size_t decoded = 0;
    for (auto at = log.find("Frame Type 0x92"); at != std::string::npos;
         at = log.find("Frame Type 0x92", at + 1)) {
        ++decoded;
    }
    EXPECT_EQ(sent.count(0x92) != 0 ? sent.at(0x92) : 0u, decoded);
    EXPECT_NE(std::string::npos, log.rfind("= session ends\n"));
}

// With --json a 30 s capture is one record per frame, each valid against the
// schema: exactly the frames the simulator sent, nothing else on standard
// output.
TEST(Monitor, JsonCaptureHoldsEveryFrameTheSimulatorSentAsARecord) {
    TempDir dir;
    dir.write("radios.state", "xbee-sim saved settings 1\nnode 0013A20040522BAA\nIR 1F5\nD0 3\n");
    setenv("XBEE_SIM_TALLY", dir.file("tally").c_str(), 1);
    SimPty sim(XBEE_SIM_PTY, {"--state", dir.file("radios.state")});
    unsetenv("XBEE_SIM_TALLY");
    const ProgramRun run = run_program(
        {XBEE_CONSOLE, "--device", sim.slave(), "--monitor", "--duration", "30", "--json"},
        dir.path, "", {}, 60);
    sim.stop();
    EXPECT_EQ(0, run.exit_code) << run.err;
    EXPECT_EQ("", run.err);
    const JsonRecords r = read_json(run.out, "xbee-console-frame-1.schema.json");
    ASSERT_EQ(0, r.exit_code) << r.problem;
    std::map<unsigned, unsigned> received;
    for (const std::string& record : r.records) {
        EXPECT_EQ("\"received\"", json_value(record, "direction")) << record;
        EXPECT_EQ("\"frame\"", json_value(record, "kind")) << record;
        EXPECT_EQ("\"ok\"", json_value(record, "checksum")) << record;
        ++received[static_cast<unsigned>(std::stoul(json_value(record, "type")))];
    }
    const std::map<unsigned, unsigned> sent = tally_of(dir.read("tally"));
    EXPECT_GE(sent.count(0x92) != 0 ? sent.at(0x92) : 0u, 55u) << dir.read("tally");
    EXPECT_EQ(sent, received) << dir.read("tally");
}

} // namespace
