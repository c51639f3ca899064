// xbee-sim-pty --state: a file it cannot take whole stops the start.
#include "named.h"
#include "program.h"

#include <gtest/gtest.h>

#include <ostream>

#include <sys/stat.h>

namespace {

struct StateCase : Named<StateCase> {
    const char* content; // nullptr: no file; "": a folder of that name
    int exit_code;
    std::string err;
};

class SimPtyState : public testing::TestWithParam<StateCase> {};

} // namespace

TEST_P(SimPtyState, StartsOrRefusesWithOneLine) {
    const StateCase& c = GetParam();
    TempDir dir;
    const std::string file = dir.file("radios.state");
    if (c.content != nullptr && *c.content == '\0') {
        ASSERT_EQ(0, mkdir(file.c_str(), 0755));
    } else if (c.content != nullptr) {
        dir.write("radios.state", c.content);
    }
    // Standard input closes at once: a started run ends with 0.
    const ProgramRun run = run_program({XBEE_SIM_PTY, "--state", file}, dir.path, "");
    EXPECT_EQ(c.exit_code, run.exit_code);
    std::string err = c.err;
    if (const std::size_t at = err.find("{file}"); at != std::string::npos) {
        err.replace(at, 6, file);
    }
    EXPECT_EQ(err, run.err);
    if (c.exit_code == 0) {
        EXPECT_EQ(0u, run.out.rfind("/dev/", 0)) << run.out; // it served a terminal
    } else {
        EXPECT_EQ("", run.out) << "no terminal for a refused start";
    }
    if (c.content == nullptr) {
        EXPECT_EQ("", read_file(file)) << "the file waits for the first WR";
    }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Files, SimPtyState, testing::Values(
    StateCase{"Missing", nullptr, 0, ""},
    StateCase{"Valid", "xbee-sim saved settings 1\nnode 0013A20040522BAA\nNI HALL\n", 0, ""},
    StateCase{"NotASettingsFile", "hello\n", 1,
              "xbee-sim-pty: {file}: line 1: not a saved-settings file (the first line must be "
              "\"xbee-sim saved settings 1\")\n"},
    StateCase{"BrokenHalfway",
              "xbee-sim saved settings 1\nnode 0013A20040522BAA\nNI HALL\nPL 9\n", 1,
              "xbee-sim-pty: {file}: line 4: bad value for PL: 9\n"},
    StateCase{"Folder", "", 1, "xbee-sim-pty: {file}: a directory\n"}),
    StateCase::by_name);
// clang-format on
