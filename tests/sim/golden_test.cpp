// Whole sessions of the terminal on the simulated network and the virtual
// clock, compared with transcripts a person has read and checked.
// To regenerate after a deliberate change: cmake --build <dir> --target sim_golden_update
// and read the diff before committing it.
#include "hex.h"
#include "program.h"

#include <gtest/gtest.h>

#include <sstream>
#include <vector>

namespace {

// The differing stretch of lines, with a little context, control characters shown.
std::string line_diff(const std::string& expected, const std::string& actual) {
    const std::vector<std::string> e = lines_of(expected);
    const std::vector<std::string> a = lines_of(actual);
    std::size_t head = 0;
    while (head < e.size() && head < a.size() && e[head] == a[head]) {
        ++head;
    }
    std::size_t tail = 0;
    while (tail < e.size() - head && tail < a.size() - head &&
           e[e.size() - 1 - tail] == a[a.size() - 1 - tail]) {
        ++tail;
    }
    constexpr std::size_t context = 3, most = 40;
    std::ostringstream out;
    const std::size_t from = head > context ? head - context : 0;
    out << "@@ line " << head + 1 << " @@\n";
    for (std::size_t i = from; i < head; ++i) {
        out << "  " << visible(e[i]) << "\n";
    }
    for (std::size_t i = head; i < e.size() - tail && i < head + most; ++i) {
        out << "- " << visible(e[i]) << "\n";
    }
    for (std::size_t i = head; i < a.size() - tail && i < head + most; ++i) {
        out << "+ " << visible(a[i]) << "\n";
    }
    if (expected.size() != actual.size() || head == e.size()) {
        out << "(expected " << expected.size() << " bytes, got " << actual.size() << ")\n";
    }
    return out.str();
}

// The program with the session's options, when it has any on the one line
// of <name>.args.
std::vector<std::string> session_command(const std::string& golden) {
    std::vector<std::string> command = {XBEE_SIM_VIRTUAL};
    std::istringstream options(read_file(golden + ".args"));
    for (std::string option; options >> option;) {
        command.push_back(option);
    }
    return command;
}

class SimGolden : public testing::TestWithParam<const char*> {};
class SimGoldenAnyLatency : public testing::TestWithParam<const char*> {};

} // namespace

TEST_P(SimGolden, TranscriptMatchesTheCheckedOne) {
    const std::string golden = std::string(XBEE_SIM_GOLDEN_DIR) + "/" + GetParam();
    TempDir folder;
    folder.write("xbee_adr.cfg", read_file(XBEE_SIM_ADDRESS_FILE));
    const ProgramRun run =
        run_program(session_command(golden), folder.path, read_file(golden + ".in"));
    const std::string expected = read_file(golden + ".out");
    EXPECT_EQ(0, run.exit_code);
    EXPECT_TRUE(run.err.empty()) << run.err;
    EXPECT_TRUE(expected == run.out) << line_diff(expected, run.out);
}

// The answers come sooner on a finer grid, in more pieces, and later on a
// coarser one; what the terminal shows of them stays the same.
TEST_P(SimGoldenAnyLatency, AnotherLatencyTimerShowsTheSameTranscript) {
    const std::string golden = std::string(XBEE_SIM_GOLDEN_DIR) + "/" + GetParam();
    TempDir folder;
    folder.write("xbee_adr.cfg", read_file(XBEE_SIM_ADDRESS_FILE));
    const std::string expected = read_file(golden + ".out");
    for (const char* ms : {"2", "7", "16", "40", "255"}) {
        SCOPED_TRACE(ms);
        std::vector<std::string> command = session_command(golden);
        command.insert(command.end(), {"--latency", ms});
        const ProgramRun run = run_program(command, folder.path, read_file(golden + ".in"));
        EXPECT_EQ(0, run.exit_code);
        EXPECT_TRUE(run.err.empty()) << run.err;
        EXPECT_TRUE(expected == run.out) << line_diff(expected, run.out);
    }
}

INSTANTIATE_TEST_SUITE_P(Sessions, SimGolden, testing::Values("session", "drain", "live"));
// A live session shows frames as they come: on a finer grid some come apart
// that came together on the factory's, so it keeps to that one.
INSTANTIATE_TEST_SUITE_P(Sessions, SimGoldenAnyLatency, testing::Values("session", "drain"));
